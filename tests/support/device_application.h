#pragma once

// An application with a real graphics device for tests of the graphics layer: headless with its
// device on the surfaceless display (or with an SDL window when asked), its log and screenshot
// folder in a temporary folder. It
// publishes itself as gApplication, so code that reaches the device or the log through the
// application finds them.

#include "app/windows_application.h"
#include "support/test_application.h"

#include <string>
#include <vector>

namespace Vantor::Testing {

class DeviceTestApplication : public WindowsApplication {
public:
    // The client size; the screen size of the settings is twice as large.
    explicit DeviceTestApplication(int32_t width = 32, int32_t height = 32, bool headless = true);
    ~DeviceTestApplication() override;

    // Creates the headless window and initialises the device from `settings`.
    bool start();
    std::vector<std::string> loggedErrors() const;

    bool supportsGamepads() override { return false; }
    uint64_t requiredDiskSpace() override { return 0; }
    uint32_t requiredCpuSpeedMhz() override { return 0; }
    uint64_t requiredPhysicalMemory() override { return 0; }
    uint64_t requiredVirtualMemory() override { return 0; }
    bool requiresSingleInstance() override { return false; }
    std::string windowTitle() override { return "Vantor Device Test"; }
    std::string appDataFolderName() override { return "VantorDeviceTest"; }
    std::string settingsFilePath() override { return "./vantordemo_config.ini"; }
    void run() override {}

    TempFolder folder;

private:
    BaseApplication* previous;
};

} // namespace Vantor::Testing
