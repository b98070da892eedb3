// The panel's switches applied to a running demo: each effect goes away and comes back between
// two frames, in the state a start with that setting would give it.

#include "demo/demo_scene1.h"
#include "demo/vantor_demo_application.h"
#include "renderer/live_settings.h"
#include "support/test_application.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Vantor;
using namespace Vantor::Testing;

namespace {

// Drives one running headless demo through a table of boolean settings, then through a group of
// numeric ones. Each table entry pairs a Settings member with a predicate that inspects the live
// render system. A change follows the same path each time: copy the current settings, alter the
// copy, pass both to applyLiveSettings, store what it returns in the application, then run a frame
// before checking. The entries share one application, so each starts from the settings the one
// before it left behind.
struct Switch {
    const char* name;
    bool Settings::*field;
    // Whether the render system is in the state the switch asks for.
    std::function<bool(const RenderSystem&, bool on)> holds;
};

// For effects that are present only while switched on: a null pointer matches off and a non-null
// one matches on, so a leftover effect fails just as a missing one does.
bool exists(const void* effect, bool on) {
    return (effect != nullptr) == on;
}

} // namespace

TEST(LiveSettings, EverySwitchGoesOffAndOnAgainBetweenFrames) {
    RunFolder run;
    WorkingDirectory cwd(run.path());
    setenv("XDG_DATA_HOME", run.dataHome().c_str(), 1);
    // Small frames: every effect runs at every switch, and each costs a frame.
    writeFile(run / "vantordemo_config.ini", "[Graphics]\ni_clientWidth=160\ni_clientHeight=120\n");
    DemoRunOptions options;
    options.launch.headless = true;
    options.fixedFrameTime = 0.02f;
    VantorDemoApplication app(std::move(options));
    setApplication(&app);
    ASSERT_TRUE(app.initialize(nullptr));
    app.beginRun();
    app.runFrame();
    // A failed cast gives null and stops the test here. The lens flare entry below needs a scene
    // that supplies its textures.
    ASSERT_NE(dynamic_cast<DemoScene1*>(app.currentScene()), nullptr);

    using Pass = LightPass::Program;
    // The lambdas capture nothing and get the render system as an argument, so the table can be
    // built before that reference is taken.
    const Switch switches[] = {
        {"deferred", &Settings::enableDeferredRendering,
         [](const RenderSystem& r, bool on) { return r.deferredEnabled == on; }},
        {"forward", &Settings::enableForwardRendering,
         [](const RenderSystem& r, bool on) { return r.forwardEnabled == on; }},
        {"ambient light", &Settings::enableAmbientLight,
         [](const RenderSystem& r, bool on) { return r.lightPass.ambientLightEnabled == on; }},
        {"ambient occlusion", &Settings::enableAmbientOcclusion,
         [](const RenderSystem& r, bool on) {
             // Two things must change together: the effect object and the program chosen for
             // ambient light. Programs are compared by address, so the selected pointer must refer
             // to the very entry that program() returns.
             return exists(r.lightPass.ambientOcclusion.get(), on) &&
                    r.lightPass.ambientProgram ==
                        &r.lightPass.program(on ? Pass::AmbientWithOcclusion : Pass::Ambient);
         }},
        {"subsurface scattering", &Settings::enableSubsurfaceScattering,
         [](const RenderSystem& r, bool on) {
             return exists(r.lightPass.subsurfaceScattering.get(), on);
         }},
        {"cascades", &Settings::enableCascadedShadowMaps,
         [](const RenderSystem& r, bool on) {
             // Cascades have no object to look for here; the switch shows only in which of two
             // shadow programs is selected.
             return r.lightPass.directionalShadowedProgram ==
                    &r.lightPass.program(on ? Pass::DirectionalCascades
                                            : Pass::DirectionalShadowMap);
         }},
        {"point-light shadows", &Settings::enablePointLightShadows,
         [](const RenderSystem& r, bool on) { return r.lightPass.pointLightShadowsEnabled == on; }},
        {"motion blur", &Settings::enableMotionBlur,
         [](const RenderSystem& r, bool on) {
             return exists(r.postProcessing.motionBlur.get(), on);
         }},
        // The scene gives a new flare its lens textures at its next update, as at the start.
        {"lens flare", &Settings::enableLensFlare,
         [](const RenderSystem& r, bool on) {
             const LensFlare* flare = r.postProcessing.lensFlare.get();
             // The order guards the pointer. When off, exists has already required null and !on
             // ends the test; when on, exists has required non-null before dirtTexture is read.
             return exists(flare, on) && (!on || flare->dirtTexture.view != nullptr);
         }},
        {"tone mapping", &Settings::enableToneMapping,
         [](const RenderSystem& r, bool on) {
             return exists(r.postProcessing.toneMapping.get(), on);
         }},
        {"bloom", &Settings::enableBloom,
         [](const RenderSystem& r, bool on) { return exists(r.postProcessing.bloom.get(), on); }},
        {"FXAA", &Settings::enableAntialiasing,
         [](const RenderSystem& r, bool on) {
             return exists(r.postProcessing.antialiasing.get(), on);
         }},
    };
    RenderSystem& renderSystem = *app.renderSystem;
    for (const Switch& entry : switches) {
        // The off step is a real change only if the setting starts on. This also catches an
        // earlier entry that turned this one off as a side effect.
        ASSERT_TRUE(app.settings.*entry.field) << entry.name << " starts on";
        // Off comes first and on last, so the next entry begins with this effect restored.
        for (bool on : {false, true}) {
            Settings wanted = app.settings;
            wanted.*entry.field = on;
            // The returned settings, not the wanted ones, become current, since the call may
            // refuse some values, as the last part of the test shows.
            app.settings = applyLiveSettings(renderSystem, app.settings, wanted);
            app.runFrame();
            EXPECT_EQ(app.settings.*entry.field, on) << entry.name;
            EXPECT_TRUE(entry.holds(renderSystem, on)) << entry.name << (on ? " on" : " off");
        }
    }

    // Several values change in one call, mixing ones that apply live with ones that must be
    // refused. For example, clientWidth is asked to be 1024 but stays at the 160 from the
    // configuration file.
    Settings wanted = app.settings;
    wanted.enableScreenSpaceReflections = 2;
    wanted.anisotropyLevel = 4;
    wanted.environmentMapRenderStepsPerFrame = 3;
    wanted.environmentMapDimensions = 256;
    wanted.clientWidth = 1024;
    app.settings = applyLiveSettings(renderSystem, app.settings, wanted);
    app.runFrame();
    EXPECT_EQ(renderSystem.lightPass.reflectionMode(), ReflectionMode::ConeTraced);
    EXPECT_EQ(renderSystem.anisotropyLevel, 4);
    EXPECT_EQ(renderSystem.environmentProbes.facesPerFrame, 3u);
    EXPECT_EQ(app.settings.environmentMapDimensions, 64) << "the probe size is read at start";
    EXPECT_EQ(app.settings.clientWidth, 160) << "the window keys are not the panel's";
    app.endRun();
    // Comparing with an empty list makes a failure print the logged errors themselves. The log is
    // read after endRun, so errors from ending the run count too.
    EXPECT_EQ(loggedErrorsIn(run / "vantor_output.log"), std::vector<std::string>{});
    setApplication(nullptr);
}
