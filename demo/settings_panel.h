#pragma once

#include "app/panel_input.h"
#include "graphics/pass_profiler.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct ImGuiContext;
class VantorDemoApplication;
class DemoScene1;

// The live panel that F1 shows and hides: every renderer switch as a toggle or slider applied at
// once, the sun's angle, the floor's roughness, the camera's position and speed, plots of the
// last seconds of frame and pass times, the physics figures, and a button that writes the
// switches into the settings file. Hidden, it builds nothing, draws nothing and takes no input.
class SettingsPanel {
public:
    // Seconds of history the plots show.
    static constexpr double plotSeconds = 10.0;

    explicit SettingsPanel(VantorDemoApplication& application);
    ~SettingsPanel();
    SettingsPanel(const SettingsPanel&) = delete;
    SettingsPanel& operator=(const SettingsPanel&) = delete;

    bool visible() const { return shown; }
    void toggle();
    // Every window message passes here; the panel keeps what it needs while it is shown.
    void onMessage(uint32_t message, uint64_t wParam, int64_t lParam);
    // One frame's figures for the plots, recorded whether or not the panel is shown.
    void recordFrame(float dt, const Vantor::PassProfiler* profiler);
    // Builds this frame's panel over `scene` (the demonstration scene, or null while another
    // scene runs), applies what was changed in it and queues it for drawing.
    void buildFrame(float dt, DemoScene1* scene);
    // The text of the last save, shown under the button.
    const std::string& saveStatus() const { return lastSave; }

private:
    struct Series {
        std::string name;
        std::deque<std::pair<double, float>> samples; // (time in seconds, milliseconds)
    };

    bool createContext();
    void rendererSection();
    void sceneSection(DemoScene1& scene);
    void timingSection();
    void physicsSection(DemoScene1* scene);
    void saveSection();
    void save();
    static void addSample(Series& series, double time, float milliseconds);
    static void plot(const Series& series, float height);

    VantorDemoApplication& application;
    Vantor::PanelInput input;
    ImGuiContext* context = nullptr;
    bool shown = false;
    bool contextFailed = false;
    double clock = 0.0;
    Series frameTimes{"frame", {}};
    std::vector<Series> passTimes;
    uint64_t lastProfiledFrame = 0;
    std::string lastSave;
};
