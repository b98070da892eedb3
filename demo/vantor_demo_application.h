#pragma once

#include "app/frame_loop.h"
#include "app/input_script.h"
#include "app/windows_application.h"
#include "demo/settings_panel.h"
#include "graphics/pass_profile_csv.h"
#include "graphics/pass_profiler.h"
#include "renderer/render_system.h"
#include "scenes/animation_system.h"
#include "scenes/physics_system.h"
#include "scenes/scene_manager.h"

#include <memory>
#include <optional>

// How a run of the demonstration is driven besides the person at the keyboard.
struct DemoRunOptions {
    Vantor::LaunchOptions launch;
    uint64_t frameLimit = 0;             // stop after this many frames; 0 runs until quit
    std::optional<float> fixedFrameTime; // every frame interval is this many seconds
    std::optional<Vantor::InputScript> inputScript;
    std::optional<std::string> profilePath; // per-pass times of every frame, as CSV
};

class VantorDemoApplication : public Vantor::WindowsApplication {
public:
    static constexpr const char* fontPath = "Assets/Fonts/open_sans/open_sans_14.spritefont";

    explicit VantorDemoApplication(DemoRunOptions options = {});
    ~VantorDemoApplication() override;

    uint64_t requiredDiskSpace() override { return 10'485'760; }
    uint32_t requiredCpuSpeedMhz() override { return 1300; }
    uint64_t requiredPhysicalMemory() override { return 536'870'912; }
    uint64_t requiredVirtualMemory() override { return 134'217'728; }
    bool requiresSingleInstance() override { return true; }
    std::string windowTitle() override { return "Vantor Demo"; }
    std::string appDataFolderName() override { return "VantorDemo"; }
    std::string settingsFilePath() override { return "./vantordemo_config.ini"; }
    bool restoreCursor() override;
    bool supportsGamepads() override { return true; }

    bool initialize(void* instance) override;
    int64_t handleMessage(Vantor::Platform::Window& window, uint32_t message, uint64_t wParam,
                          int64_t lParam) override;
    void run() override;

    // The frame loop in three steps, so a caller can run frames one at a time: set up the scene
    // stack, the font and the resize listener; one frame; tear down after the last frame.
    void beginRun();
    void runFrame();
    void endRun();

    bool onClientAreaResize(Vantor::IEvent* event, Vantor::SceneManager& sceneManager);
    // The share of the loading scene's frame-thread work done, 0 to 1 (1 when nothing loads).
    float loadingProgress() const { return sceneManager ? sceneManager->loadingProgress() : 1.0f; }
    // The scene on top of the stack, the one the frames show; null before the run.
    Vantor::Scene* currentScene() const { return sceneManager ? sceneManager->top() : nullptr; }

    std::unique_ptr<Vantor::AnimationSystem> animationSystem;
    std::unique_ptr<Vantor::PhysicsSystem> physicsSystem;
    std::unique_ptr<Vantor::RenderSystem> renderSystem;
    Vantor::HotkeyState hotkeyState;
    uint64_t framesRun = 0;
    // Times the passes while the timings block is shown or a profile is written.
    std::unique_ptr<Vantor::PassProfiler> profiler;
    bool showTimings = false;

    // F3: shows or hides the timings block of the statistics text.
    void toggleTimings();
    // F1: shows or hides the settings panel.
    void togglePanel();
    SettingsPanel& settingsPanel() { return panel; }
    // Times the passes of every frame from now on (the profile file, if any, gets the times).
    void attachProfiler(Vantor::ProfilingMode mode);
    void detachProfiler();

private:
    // Takes a finished background load onto the scene stack and returns the current scene.
    Vantor::Scene* completeLoads();
    void reloadScene(Vantor::SceneReload reload);
    Vantor::float2 timingsPosition() const;
    // The profiler runs while the timings block or the panel shows pass times, or a profile is
    // written.
    void updateProfiler();
    // The panel's frame; while it is shown the mouse is the panel's, not the scene's.
    void runPanel(float dt, Vantor::Scene& scene);
    // Mouse-look while the window has the focus, the demonstration scene is flown and the panel
    // is hidden.
    void updateMouseLook(const Vantor::Scene& scene);

    DemoRunOptions options;
    std::optional<Vantor::InputScriptPlayer> scriptPlayer;
    std::unique_ptr<Vantor::SceneManager> sceneManager;
    std::unique_ptr<Vantor::HotkeyController> hotkeys;
    Vantor::EventListener resizeListener;
    Vantor::FrameStatistics statistics;
    std::unique_ptr<Vantor::PassProfileCsv> profileCsv;
    SettingsPanel panel{*this};
};
