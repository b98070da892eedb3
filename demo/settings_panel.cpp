/*
 * Builds an immediate-mode settings window with Dear ImGui and keeps the timing history it plots.
 * Messages gather in the panel's own input object, and buildFrame hands them to ImGui, runs the
 * sections and queues the resulting draw data on the render system. The ImGui context is created
 * the first time the panel is shown, while recordFrame collects samples from the start. Renderer
 * widgets edit a copy of the application's settings that is applied as a whole, whereas scene
 * widgets act directly on the scene they are given.
 */
#include "demo/settings_panel.h"

#include "app/frame_loop.h"
#include "app/profile_update.h"
#include "demo/demo_scene1.h"
#include "demo/vantor_demo_application.h"
#include "renderer/live_settings.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>

using namespace Vantor;

namespace {

constexpr float panelWidth = 390.0f;
constexpr float secondColumn = 190.0f;

// Two switches on one row.
bool checkboxPair(const char* left, bool* leftValue, const char* right, bool* rightValue) {
    bool changed = ImGui::Checkbox(left, leftValue);
    ImGui::SameLine(secondColumn);
    // Using |= instead of || draws the right box even in the frame where the left one changed.
    changed |= ImGui::Checkbox(right, rightValue);
    return changed;
}

} // namespace

SettingsPanel::SettingsPanel(VantorDemoApplication& owner) : application(owner) {}

SettingsPanel::~SettingsPanel() {
    if (context)
        ImGui::DestroyContext(context);
}

void SettingsPanel::toggle() {
    // Creation is tried when showing without a context; if it fails the panel stays hidden, so
    // visible() remains false.
    if (!shown && !context && !createContext())
        return;
    shown = !shown;
    input.reset();
}

bool SettingsPanel::createContext() {
    // A failed attempt is remembered, so later key presses return here without another try or log
    // line. A missing render system is not recorded as a failure and may be there on a later call.
    if (contextFailed || !application.renderSystem)
        return false;
    context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    // The panel keeps no files of its own: its layout starts the same on every run.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // Tells ImGui that the renderer honours per-command vertex offsets, which lets one draw list
    // exceed 65,536 vertices with 16-bit indices.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    PanelInput::mapKeys(io);
    ImGui::StyleColorsDark();
    // The font atlas has to be built before the first NewFrame, so a context without it is
    // destroyed again below.
    PanelRenderer& renderer = application.renderSystem->panelRenderer();
    if (renderer.ready() && renderer.createFontTexture(*io.Fonts))
        return true;
    logError("The settings panel cannot be drawn; F1 does nothing.");
    ImGui::DestroyContext(context);
    context = nullptr;
    contextFailed = true;
    return false;
}

void SettingsPanel::onMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    if (shown)
        input.onMessage(message, wParam, lParam);
}

void SettingsPanel::addSample(Series& series, double time, float milliseconds) {
    series.samples.emplace_back(time, milliseconds);
    // Samples arrive in time order, so old ones leave from the front: at time 25 those before 15
    // go. The last two stay whatever their age, which leaves a line to draw after a very long
    // frame.
    while (series.samples.size() > 2 && series.samples.front().first < time - plotSeconds)
        series.samples.pop_front();
}

void SettingsPanel::recordFrame(float dt, const PassProfiler* profiler) {
    // The time axis is the sum of frame intervals, not the wall clock, so runs with a fixed
    // interval get evenly spaced samples.
    clock += dt;
    addSample(frameTimes, clock, dt * 1000.0f);
    // The profiler's latest result can stay the same over several frames; comparing the frame
    // number stops it from being added twice.
    if (!profiler || profiler->latestFrameNumber() == lastProfiledFrame)
        return;
    lastProfiledFrame = profiler->latestFrameNumber();
    for (const PassTime& pass : profiler->latestFrame().passes()) {
        auto series = std::ranges::find_if(
            passTimes, [&](const Series& known) { return known.name == pass.name; });
        // A new pass is appended, so plots stand in order of first appearance. The iterator is
        // taken from insert because growth of the vector invalidates the old one.
        if (series == passTimes.end())
            series = passTimes.insert(passTimes.end(), Series{pass.name, {}});
        addSample(*series, clock, static_cast<float>(pass.milliseconds));
    }
}

void SettingsPanel::buildFrame(float dt, DemoScene1* scene) {
    if (!shown || !context)
        return;
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    const GraphicsDevice& device = application.device;
    io.DisplaySize =
        ImVec2(static_cast<float>(device.clientWidth), static_cast<float>(device.clientHeight));
    // ImGui requires a positive interval after its first frame, so a zero dt is replaced by a
    // millisecond.
    io.DeltaTime = dt > 0.0f ? dt : 0.001f;
    input.apply(io);
    ImGui::NewFrame();
    // Places the panel at the right edge on first use: a width of 1280 gives x = 1280 - 390 - 10 =
    // 880. The lower bound of 0 keeps its left edge visible in narrow windows.
    ImGui::SetNextWindowPos(ImVec2(std::max(0.0f, io.DisplaySize.x - panelWidth - 10.0f), 10.0f),
                            ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(panelWidth, std::max(100.0f, io.DisplaySize.y - 20.0f)),
                             ImGuiCond_FirstUseEver);
    // Begin returns false when the window is collapsed; the sections are then skipped, but End
    // must still be called.
    if (ImGui::Begin("Settings (F1 hides)")) {
        ImGui::PushItemWidth(-170.0f); // room for the labels right of the widgets
        rendererSection();
        if (scene)
            sceneSection(*scene);
        timingSection();
        physicsSection(scene);
        saveSection();
        ImGui::PopItemWidth();
    }
    ImGui::End();
    ImGui::Render();
    // The draw data belongs to the context and is valid until the next NewFrame.
    application.renderSystem->queuePanel(*ImGui::GetDrawData());
}

void SettingsPanel::rendererSection() {
    if (!ImGui::CollapsingHeader("Renderer", ImGuiTreeNodeFlags_DefaultOpen))
        return;
    // The widgets change this copy, so applyLiveSettings below can be given both the current and
    // the wanted state. What it returns becomes the current settings.
    Settings wanted = application.settings;
    checkboxPair("Deferred rendering", &wanted.enableDeferredRendering, "Forward rendering",
                 &wanted.enableForwardRendering);
    checkboxPair("Ambient light", &wanted.enableAmbientLight, "Ambient occlusion",
                 &wanted.enableAmbientOcclusion);
    checkboxPair("Cascaded shadows", &wanted.enableCascadedShadowMaps, "Point-light shadows",
                 &wanted.enablePointLightShadows);
    checkboxPair("Subsurface scattering", &wanted.enableSubsurfaceScattering, "Motion blur",
                 &wanted.enableMotionBlur);
    checkboxPair("Lens flare", &wanted.enableLensFlare, "Tone mapping", &wanted.enableToneMapping);
    checkboxPair("Bloom", &wanted.enableBloom, "FXAA", &wanted.enableAntialiasing);
    ImGui::Checkbox("Background pass (no effect)", &wanted.enableBackgroundPass);

    const char* reflectionModes[] = {"off", "hierarchical depth", "cone traced"};
    // The clamp keeps the index inside the three names. The setting itself changes when the user
    // picks an entry, so a stored 5 displays as the last mode but stays 5. Anisotropy works the
    // same way.
    int reflections = std::clamp(wanted.enableScreenSpaceReflections, 0, 2);
    if (ImGui::Combo("Reflections", &reflections, reflectionModes, 3))
        wanted.enableScreenSpaceReflections = reflections;
    int anisotropy = std::clamp(wanted.anisotropyLevel, 1, 16);
    if (ImGui::SliderInt("Anisotropy", &anisotropy, 1, 16))
        wanted.anisotropyLevel = anisotropy;
    ImGui::SliderInt("Probe faces a frame", &wanted.environmentMapRenderStepsPerFrame, 0, 12);
    ImGui::SliderInt("Forward lights (no effect)", &wanted.maxNumForwardLights, 0, 64);
    ImGui::Text("Probe size %d (read at start)", wanted.environmentMapDimensions);
    application.settings =
        applyLiveSettings(*application.renderSystem, application.settings, wanted);
}

void SettingsPanel::sceneSection(DemoScene1& scene) {
    if (!ImGui::CollapsingHeader("Scene", ImGuiTreeNodeFlags_DefaultOpen))
        return;
    float sunAngle = scene.sunAngle;
    // The widget shows degrees but reads and writes radians. The setter runs on a change, not on
    // every frame.
    if (ImGui::SliderAngle("Sun angle", &sunAngle, -180.0f, 180.0f))
        scene.setSunAngle(sunAngle);
    float roughness = scene.floorRoughness;
    if (ImGui::SliderFloat("Floor roughness", &roughness, 0.0f, 1.0f))
        scene.setFloorRoughness(roughness);
    if (!scene.cameras.empty()) {
        BaseCamera& camera = *scene.cameras.front();
        float position[3] = {camera.position.x, camera.position.y, camera.position.z};
        if (ImGui::DragFloat3("Camera position", position, 0.25f)) {
            camera.setPosition(position[0], position[1], position[2]);
            camera.update();
        }
    }
    ImGui::SliderFloat("Camera speed", &scene.cameraSpeed, 0.5f, 200.0f, "%.1f",
                       ImGuiSliderFlags_Logarithmic);
}

void SettingsPanel::plot(const Series& series, float height) {
    std::vector<float> values;
    values.reserve(series.samples.size());
    for (const auto& sample : series.samples)
        values.push_back(sample.second);
    // A long pass name is cut to fit the buffer, which snprintf still terminates.
    char overlay[96];
    std::snprintf(overlay, sizeof(overlay), "%s %.2f ms", series.name.c_str(),
                  values.empty() ? 0.0 : static_cast<double>(values.back()));
    // The plots share an empty label, so the series name has to supply the distinct ImGui id.
    ImGui::PushID(series.name.c_str());
    // FLT_MAX leaves the top of the scale to ImGui, so plots scale to their own peak and their
    // heights cannot be compared. Samples are spaced evenly by index, not by their times.
    ImGui::PlotLines("", values.data(), static_cast<int>(values.size()), 0, overlay, 0.0f, FLT_MAX,
                     ImVec2(ImGui::GetContentRegionAvail().x, height));
    ImGui::PopID();
}

void SettingsPanel::timingSection() {
    if (!ImGui::CollapsingHeader("Frame and pass times", ImGuiTreeNodeFlags_DefaultOpen))
        return;
    ImGui::Text("Last %.0f seconds, newest on the right", plotSeconds);
    plot(frameTimes, 48.0f);
    for (const Series& pass : passTimes)
        plot(pass, 26.0f);
}

void SettingsPanel::physicsSection(DemoScene1* scene) {
    if (!ImGui::CollapsingHeader("Physics", ImGuiTreeNodeFlags_DefaultOpen))
        return;
    // The same function and frame rate source as in the frame loop, so the figure follows what the
    // loop computes.
    const uint32_t steps = physicsSubStepCount(application.frameTimer.framesPerSecond);
    ImGui::Text("Steps a frame: %u", steps);
    if (!scene)
        return;
    ImGui::Text("Bodies awake: %u", scene->awakeBodyCount());
    ImGui::Text("Contacts last frame: %u", scene->contactCount());
}

void SettingsPanel::saveSection() {
    ImGui::Separator();
    if (ImGui::Button("Save to the settings file"))
        save();
    if (!lastSave.empty())
        ImGui::TextWrapped("%s", lastSave.c_str());
}

void SettingsPanel::save() {
    const std::string path = application.settingsFilePath();
    std::string error;
    // The entries come from the renderer settings alone; sun angle, floor roughness and camera
    // values are not passed on to the file.
    if (updateProfileFile(path, rendererProfileEntries(application.settings), error)) {
        lastSave = "Saved the renderer switches to " + path;
        return;
    }
    lastSave = "Not saved: " + error;
    logError("Unable to save the settings: " + error);
}
