#pragma once

#include "app/base_application.h"
#include "graphics/graphics_device.h"
#include "platform/window/window.h"

#include <string>

namespace Vantor {

// What the application knows of its window.
struct AppWindow {
    const std::string* className = nullptr;
    void* instance = nullptr;
    Platform::Window* handle = nullptr;
};

// How the process was started: with a window or without (surfaceless rendering).
struct LaunchOptions {
    bool headless = false;
};

// The desktop layer of the application: the window, its messages and the graphics device.
class WindowsApplication : public BaseApplication {
public:
    explicit WindowsApplication(LaunchOptions options = {});
    ~WindowsApplication() override;

    bool hasFreeDiskSpace(uint64_t bytes) override;
    uint32_t cpuSpeedMhz() override;
    bool hasEnoughMemory(uint64_t physicalBytes, uint64_t virtualBytes) override;
    uint32_t processorCount() override;
    bool isOnlyInstance() override;
    bool restoreCursor() override { return true; }
    bool createAppDataFolder(const std::string& name) override;
    bool createScreenshotFolder(const char* basePath) override;

    virtual bool initialize(void* instance);
    virtual int64_t handleMessage(Platform::Window& window, uint32_t message, uint64_t wParam,
                                  int64_t lParam);
    virtual bool supportsGamepads() = 0;

    // Removes and dispatches every waiting message; a quit message clears `running`.
    void pumpMessages();

    bool createWindow(void* instance, const std::string& title, int32_t clientWidth,
                      int32_t clientHeight, int32_t screenWidth, int32_t screenHeight);
    void destroyWindow();
    void confineCursor();
    // Mouse-look: relative mouse mode on or off, the cursor confined again when it goes off.
    // Asked every frame; only a change reaches the window. A refusal is logged once.
    void setMouseLook(bool on);
    bool mouseLookOn() const { return mouseLook; }

    AppWindow window;
    GraphicsDevice device;

protected:
    LaunchOptions launchOptions;

private:
    void readRawInput(int64_t handle);
    void reportMissingRunData();

    std::string className;
    Platform::Window platformWindow;
    bool mouseLook = false;
    bool mouseLookRefused = false;
};

// The window procedure: stores the application on WM_CREATE and forwards to handleMessage.
int64_t windowProcedure(Platform::Window& window, uint32_t message, uint64_t wParam,
                        int64_t lParam);

} // namespace Vantor
