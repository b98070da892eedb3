// Every renderer and graphics setting does something a person can see: the demonstration is run
// headless with each key at its default and at another value, from a view where the key's work
// shows, and the pictures (or their size, or the pace of the frame loop) must differ. Keys that
// do nothing by design (i_maxNumForwardLights, b_enableBackgroundPass) are listed in the README;
// b_vsync and b_windowed act on a window (GraphicsDeviceTest checks that the device takes them).

#include "support/golden_image.h"
#include "support/test_application.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace Vantor::Testing;

namespace {

struct Setting {
    const char* section;
    const char* key;
    const char* value;
};

// A view of the arena (as the golden images fly to them: the camera starts at (0, 50, 35)
// looking down at the centre) and the settings whose work it shows.
struct SettingsView {
    const char* name;
    const char* script;
    int frames;
    float frameTime;
    std::vector<Setting> settings;
};

// Views flown with a frame time of 1 s (the golden images use 0.25 s) move 10 units a frame and
// turn a quarter radian per mouse count, so they get there in fewer frames.
const SettingsView views[] = {
    {"start",
     "",
     4,
     0.25f,
     {{"Graphics", "i_clientWidth", "200"},
      {"Graphics", "i_clientHeight", "150"},
      {"Renderer", "b_enableAmbientLight", "0"},
      {"Renderer", "b_enableDeferredRendering", "0"},
      {"Renderer", "b_enableForwardRendering", "0"},
      {"Renderer", "b_enableToneMapping", "0"},
      {"Renderer", "b_enableAntialiasing", "0"},
      {"Renderer", "b_enableCascadedShadowMaps", "0"},
      // One probe face a frame: no probe is whole yet, nothing reflects it.
      {"Renderer", "i_environmentMapRenderStepsPerFrame", "1"},
      // No screen-space reflections, and the linear kind instead of the depth-pyramid one.
      {"Renderer", "i_enableScreenSpaceReflections", "0"},
      {"Renderer", "i_enableScreenSpaceReflections", "2"}}},
    // The floor far ahead, seen at a grazing angle.
    {"horizon", "0 move 0 -12\n", 5, 0.25f, {{"Renderer", "i_anisotropyLevel", "1"}}},
    // A turn during the last frame.
    {"turning", "2 move 30 0\n3 move 30 0\n", 4, 0.25f, {{"Renderer", "b_enableMotionBlur", "0"}}},
    // A low sun beside the picture's centre.
    {"glare",
     "0 down E\n0 move 31 -17\n5 up E\n",
     8,
     0.25f,
     {{"Renderer", "b_enableLensFlare", "0"}}},
    // The box, the ball and the soldiers standing on the floor.
    {"contact",
     "0 down W\n23 up W\n23 move 0 -15\n24 down A\n26 up A\n26 down W\n29 up W\n29 move 0 6\n",
     34,
     0.25f,
     {{"Renderer", "b_enableAmbientOcclusion", "0"}}},
    // The gallery's glowing columns, whose material scatters light under its surface, walked up
    // to: from further away their scattering shows in only a few pixels, and a slightly
    // different exposure can hide it.
    {"gallery",
     "0 down W\n6 up W\n6 move 0 -4\n6 down A\n10 up A\n10 down W\n20 up W\n20 move 6 0\n"
     "21 move 25 0\n21 down W\n23 up W\n",
     25,
     1.0f,
     {{"Renderer", "b_enableBloom", "0"}, {"Renderer", "b_enableSubsurfaceScattering", "0"}}},
    // The sun set, over the material spheres and their three coloured point lights.
    {"point shadows",
     "0 down E\n0 move 0 -4\n0 down W\n4 up W\n4 down D\n6 up E\n12 up D\n12 move 0 5\n"
     "12 down W\n15 up W\n",
     16,
     1.0f,
     {{"Renderer", "b_enablePointLightShadows", "0"}}},
    // Towards the mirror sphere, which reflects the probes' pictures.
    {"mirror sphere",
     "0 move 0 2\n1 down W\n5 up W\n5 move 0 -6\n6 down W\n9 up W\n",
     10,
     1.0f,
     {{"Renderer", "i_environmentMapDimensions", "16"}}},
};

void PrintTo(const SettingsView& view, std::ostream* out) {
    *out << view.name;
}

// Small pictures, every probe face of a frame captured in it, no frame cap.
const Setting baseSettings[] = {
    {"Graphics", "i_clientWidth", "240"},
    {"Graphics", "i_clientHeight", "180"},
    {"Graphics", "i_maxFramesPerSecond", "0"},
    {"Renderer", "i_environmentMapRenderStepsPerFrame", "6"},
};

// The settings file of the base settings with `changed` put in (replacing the same key).
std::string settingsWith(std::optional<Setting> changed = std::nullopt) {
    std::string text;
    for (const std::string section : {"Graphics", "Renderer"}) {
        text += "[" + section + "]\n";
        bool replaced = false;
        for (const Setting& setting : baseSettings) {
            if (setting.section != section)
                continue;
            const bool isChanged = changed && std::string(changed->key) == setting.key;
            replaced |= isChanged;
            text += std::string(setting.key) + "=" + (isChanged ? changed->value : setting.value) +
                    "\n";
        }
        if (changed && !replaced && changed->section == section)
            text += std::string(changed->key) + "=" + changed->value + "\n";
    }
    return text;
}

struct Shot {
    std::optional<RgbImage> image;
    double seconds = 0;
};

Shot screenshotOf(const SettingsView& view, const std::string& settings) {
    RunFolder run;
    writeFile(run / "vantordemo_config.ini", settings);
    writeFile(run / "view.txt",
              std::string(view.script) + std::to_string(view.frames - 1) + " down 0x78\n");
    const auto start = std::chrono::steady_clock::now();
    const auto result =
        run.runDemo("--headless --fixed-dt " + std::to_string(view.frameTime) + " --frames " +
                        std::to_string(view.frames) + " --input view.txt",
                    false);
    Shot shot;
    shot.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    shot.image = readPng(run.screenshotFolder() / "screenshot_0.png");
    return shot;
}

class SettingsShow : public ::testing::TestWithParam<SettingsView> {};

TEST_P(SettingsShow, EachKeyChangesThePicture) {
    const SettingsView& view = GetParam();
    const Shot reference = screenshotOf(view, settingsWith());
    ASSERT_TRUE(reference.image) << "no screenshot with the base settings";
    for (const Setting& setting : view.settings) {
        const Shot changed = screenshotOf(view, settingsWith(setting));
        ASSERT_TRUE(changed.image) << setting.key;
        const RgbImage& a = *reference.image;
        const RgbImage& b = *changed.image;
        if (a.width != b.width || a.height != b.height)
            continue; // the window's size changed
        // More than a few stray pixels: the setting's work shows.
        // Headless runs repeat their pictures exactly, so what differs is the setting's work.
        const int differing = countDifferingPixels(a, b, 2);
        EXPECT_GE(differing, 3) << setting.key << "=" << setting.value
                                << " changes nothing in view " << view.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Arena, SettingsShow, ::testing::ValuesIn(views), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == ' ')
            c = '_';
    return name;
});

// The frame cap paces the loop: five frames at two a second take at least two seconds.
TEST(SettingsShow, FrameCapPacesTheFrameLoop) {
    const SettingsView still{"still", "", 5, 0.25f, {}};
    const Shot capped =
        screenshotOf(still, settingsWith(Setting{"Graphics", "i_maxFramesPerSecond", "2"}));
    EXPECT_GE(capped.seconds, 2.0);
}

} // namespace
