/*
 * Sets up an application around a real graphics device, with its log and screenshots in a
 * temporary folder of its own. The constructor fills the settings and makes itself the global
 * application, and `start()` then creates the window and the device from those settings. The
 * destructor runs the other way: device first, then leftover messages, then the application that
 * was global before.
 */
#include "support/device_application.h"

#include <filesystem>

namespace Vantor::Testing {

DeviceTestApplication::DeviceTestApplication(int32_t width, int32_t height, bool headless)
    : WindowsApplication(LaunchOptions{headless}), previous(gApplication) {
    log.open((folder / "vantor_output.log").string());
    settings.clientWidth = width;
    settings.clientHeight = height;
    settings.screenWidth = width * 2;
    settings.screenHeight = height * 2;
    screenshotFolder = (folder / "Screenshots").string() + "/";
    std::filesystem::create_directories(folder / "Screenshots");
    device.setScreenshotFolder(screenshotFolder);
    setApplication(this);
}

DeviceTestApplication::~DeviceTestApplication() {
    device.shutdown();
    // Resizes of the headless swap chain arrive as posted window messages: drop what is left.
    Platform::Message message;
    while (Platform::peekMessage(message)) {
    }
    setApplication(previous);
}

bool DeviceTestApplication::start() {
    // The device needs the window's handle, so `&&` skips `initialize` when the window could not
    // be created.
    return createWindow(nullptr, windowTitle(), settings.clientWidth, settings.clientHeight,
                        settings.screenWidth, settings.screenHeight) &&
           device.initialize(*window.handle, settings);
}

std::vector<std::string> DeviceTestApplication::loggedErrors() const {
    return loggedErrorsIn(folder.path() / "vantor_output.log");
}

} // namespace Vantor::Testing
