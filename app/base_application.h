#pragma once

#include "app/frame_timer.h"
#include "app/settings.h"
#include "events/event_manager.h"
#include "input/input_state.h"
#include "platform/system/log.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Vantor {

// The platform-neutral core of the application: the services every other part reaches
// through gApplication.
class BaseApplication {
public:
    static constexpr size_t maxPath = 260;

    BaseApplication();
    virtual ~BaseApplication();
    BaseApplication(const BaseApplication&) = delete;
    BaseApplication& operator=(const BaseApplication&) = delete;

    // Offered checks, not called at start-up.
    virtual bool hasFreeDiskSpace(uint64_t bytes) = 0;
    virtual uint32_t cpuSpeedMhz() = 0;
    virtual bool hasEnoughMemory(uint64_t physicalBytes, uint64_t virtualBytes) = 0;
    virtual uint32_t processorCount() = 0;
    virtual bool isOnlyInstance() = 0;
    virtual bool restoreCursor() = 0;
    // Per-user folders: "<data folder>/<name>/" and "<base or data folder>/Screenshots/".
    virtual bool createAppDataFolder(const std::string& name) = 0;
    virtual bool createScreenshotFolder(const char* basePath) = 0;
    virtual uint64_t requiredDiskSpace() = 0;
    virtual uint32_t requiredCpuSpeedMhz() = 0;
    virtual uint64_t requiredPhysicalMemory() = 0;
    virtual uint64_t requiredVirtualMemory() = 0;
    virtual bool requiresSingleInstance() = 0;
    virtual std::string windowTitle() = 0;
    virtual std::string appDataFolderName() = 0;
    virtual std::string settingsFilePath() = 0;
    virtual void run() = 0;

    std::string appDataFolder;
    std::string screenshotFolder;
    Log log;
    EventManager eventManager;
    FrameTimer frameTimer;
    InputState input;
    bool gamepadsEnabled = false;
    Settings settings;
    bool running = false;
};

// The one application of the process, set by the entry point right after construction through
// setApplication.
extern BaseApplication* gApplication;

// Publishes the application (null: none) as gApplication and installs its log as the process's
// error log.
void setApplication(BaseApplication* application);

} // namespace Vantor
