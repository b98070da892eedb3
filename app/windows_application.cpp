/*
 * Starts and ends the desktop application on a platform layer with Win32-style messages over SDL,
 * and turns those messages into input state. Startup goes from log to SDL, settings, window and
 * device, each step relying on earlier ones. After that, pumpMessages empties the queue and sends
 * each message to the window, whose procedure forwards it to handleMessage; that records keys,
 * buttons and motion in the shared input or triggers a resize event. Closing takes the same path:
 * the close message destroys the window, its destruction posts a quit, and the quit clears
 * running.
 */
#include "app/windows_application.h"

#include "input/gamepad.h"
#include "platform/system/system_info.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <new>

namespace Vantor {

using namespace Platform;

WindowsApplication::WindowsApplication(LaunchOptions options) : launchOptions(options) {}

// The device was initialized on platformWindow, so it is shut down while that window still exists.
// destroyWindow does nothing if no window was made.
WindowsApplication::~WindowsApplication() {
    device.shutdown();
    destroyWindow();
}

bool WindowsApplication::hasFreeDiskSpace(uint64_t bytes) {
    DiskSpace space;
    // A cluster size of zero would divide by zero below, so it counts as a failed query.
    if (!currentDriveSpace(space) || space.bytesPerCluster == 0)
        return false;
    // Comparing clusters avoids multiplying the free space back into bytes: 1 MiB at 4096 bytes
    // per cluster asks for 256 free clusters.
    return space.freeClusters >= bytes / space.bytesPerCluster;
}

uint32_t WindowsApplication::cpuSpeedMhz() {
    return processorMhz();
}

bool WindowsApplication::hasEnoughMemory(uint64_t physicalBytes, uint64_t virtualBytes) {
    // Tries to get the whole amount as one block. The nothrow form returns null where plain new
    // would throw, and the block is given back before the totals are compared.
    void* trial = ::operator new(static_cast<size_t>(virtualBytes), std::nothrow);
    if (!trial)
        return false;
    ::operator delete(trial);
    return totalPhysicalMemory() >= physicalBytes && totalVirtualMemory() >= virtualBytes;
}

uint32_t WindowsApplication::processorCount() {
    return logicalProcessorCount();
}

bool WindowsApplication::isOnlyInstance() {
    return acquireInstanceLock(windowTitle());
}

bool WindowsApplication::createAppDataFolder(const std::string& name) {
    const std::string base = userDataFolder();
    appDataFolder = (base.empty() ? std::string() : base + "/") + name;
    if (appDataFolder.size() > maxPath)
        appDataFolder.resize(maxPath);
    if (base.empty() || !createFolders(appDataFolder))
        return false;
    // Added only once the folder exists, so that names can be appended directly.
    appDataFolder += '/';
    return true;
}

bool WindowsApplication::createScreenshotFolder(const char* basePath) {
    // A null base path means the application data folder, so createAppDataFolder has to run before
    // such a call.
    std::string folder = basePath ? basePath : appDataFolder;
    // "shots" and "shots/" both lead to "shots/Screenshots".
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    screenshotFolder = (folder + "Screenshots").substr(0, maxPath);
    // Without a base folder the screenshots would land in the working directory: none are taken.
    if (folder.empty() || !createFolders(screenshotFolder)) {
        device.setScreenshotFolder({});
        return false;
    }
    screenshotFolder += '/';
    device.setScreenshotFolder(screenshotFolder);
    return true;
}

namespace {

// The display is gone and the process ends at once: the log still gets its line and its closing
// separator.
void endLogOnLostDisplay() {
    // The callback receives no context, so it finds the application through the global; when that
    // is null there is no log to finish.
    if (!gApplication)
        return;
    gApplication->log.logError("The connection to the display was lost; the run ends.");
    gApplication->log.close();
}

} // namespace

// Run from a folder without the shaders and assets, every file the engine loads fails on its own
// line; one line first says why all of them do.
void WindowsApplication::reportMissingRunData() {
    // The overloads taking an error code do not throw, so a folder that cannot be examined counts
    // as absent. Either folder alone is enough to keep this quiet.
    std::error_code error;
    if (std::filesystem::exists("Shaders", error) || std::filesystem::exists("Assets", error))
        return;
    const std::string folder = std::filesystem::current_path(error).string();
    log.logError("The run folder " + folder +
                 " holds no data (no Shaders and no Assets folder): every file below fails to "
                 "load. Run the program from the folder its build lays out.");
}

// Fails only at the window or the device; a data or screenshot folder that cannot be made does not
// stop the start. running is set last, once everything else is in place.
bool WindowsApplication::initialize(void* instance) {
    // Headless runs reproduce their pictures, so what draws from the generator (the ambient
    // occlusion kernel) draws the same there every run.
    std::srand(launchOptions.headless ? 1u : static_cast<unsigned>(std::time(nullptr)));
    log.open("vantor_output.log");
    reportMissingRunData();
    // An application run earlier in this process leaves the quit its window's destruction posted.
    Platform::discardPostedMessages();

    // Events and game controllers start in both modes. Video is left to the windowed one, so a
    // headless run needs no display.
    SDL_Init(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    Platform::treatHangUpAsTerminationRequest();
    // A failure here is not reported on the spot: createWindow asks SDL whether video is running
    // and logs the error.
    if (!launchOptions.headless)
        SDL_InitSubSystem(SDL_INIT_VIDEO);
    const ProfileFile profile = ProfileFile::load(settingsFilePath());
    ScreenSize screen;
    primaryScreenSize(screen.width, screen.height);
    readGraphicsSettings(settings, profile, screen);
    readRendererSettings(settings, profile);

    if (!createWindow(instance, windowTitle(), settings.clientWidth, settings.clientHeight,
                      settings.screenWidth, settings.screenHeight)) {
        log.logError("Failed to create the application window.");
        return false;
    }
    Platform::onDisplayConnectionLost(endLogOnLostDisplay);
    if (!device.initialize(platformWindow, settings)) {
        log.logError("Failed to initialize Direct3D 11 graphics.");
        return false;
    }
    // Cleared before the first poll, which would otherwise have its result wiped.
    clearInput(input);
    gamepadsEnabled = supportsGamepads();
    if (gamepadsEnabled)
        pollGamepads(input);
    // Comes before the screenshot folder, which with a null base path is built under the folder
    // set here.
    createAppDataFolder(appDataFolderName());
    createScreenshotFolder(nullptr);
    running = true;
    return true;
}

bool WindowsApplication::createWindow(void* instance, const std::string& title, int32_t clientWidth,
                                      int32_t clientHeight, int32_t screenWidth,
                                      int32_t screenHeight) {
    window.instance = instance;
    // A member copy, because window.className keeps a pointer to it that must outlive the title
    // argument.
    className = title;
    window.className = &className;
    const bool headless = launchOptions.headless;
    if (!headless && !(SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO)) {
        log.logError("Unable to register window class.");
        return false;
    }
    const Point position =
        centredWindowPosition(screenWidth, screenHeight, clientWidth, clientHeight);
    // The `this` passed here comes back as the lParam of WM_CREATE, where windowProcedure stores
    // it.
    if (!platformWindow.create(className, position, clientWidth, clientHeight, windowProcedure,
                               this, headless)) {
        log.logError("Unable to create window.");
        return false;
    }
    // Set only after creation succeeds. A non-null handle is how the other methods know there is a
    // window to work on.
    window.handle = &platformWindow;
    platformWindow.show();
    return true;
}

void WindowsApplication::destroyWindow() {
    if (!window.handle)
        return;
    platformWindow.destroy();
    // From here on pumpMessages discards waiting messages other than a quit, and a second
    // destroyWindow returns at once.
    window.handle = nullptr;
    // Ends video alone, leaving events and game controllers running. A headless run did not start
    // it, so there is nothing to end.
    if (SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void WindowsApplication::pumpMessages() {
    Message message;
    while (peekMessage(message)) {
        // A quit is not sent to the window and does not end the loop; messages queued behind it
        // are still delivered.
        if (message.message == WM_QUIT)
            running = false;
        else if (window.handle)
            window.handle->send(message.message, message.wParam, message.lParam);
    }
}

void WindowsApplication::confineCursor() {
    if (window.handle)
        platformWindow.confineCursor(platformWindow.clientRect());
}

void WindowsApplication::setMouseLook(bool on) {
    if (on == mouseLook || !window.handle)
        return;
    // Only a refusal to switch on stops here. When switching off fails, the code still goes on to
    // clear mouseLook and confine the cursor.
    if (!platformWindow.setRelativeMouse(on) && on) {
        if (!mouseLookRefused)
            log.logError("Relative mouse mode is not available; the mouse turns the camera "
                         "only up to the window's edge.");
        // mouseLook stays false, so the next frame's request tries again; this flag only limits
        // the log to one line.
        mouseLookRefused = true;
        return;
    }
    mouseLook = on;
    if (!on)
        confineCursor();
}

namespace {

// Turns 0xFFFF into -1 instead of 65535, as needed for cursor positions left of or above the
// client area and for backward wheel turns.
int32_t signExtended(uint16_t word) {
    return static_cast<int16_t>(word);
}

void appendKey(uint8_t (&codes)[InputState::maxKeyCodes], uint32_t& count, uint64_t wParam) {
    // Codes beyond the array's capacity are dropped, so count never passes maxKeyCodes. Only the
    // low byte of wParam is kept.
    if (count < InputState::maxKeyCodes)
        codes[count++] = static_cast<uint8_t>(wParam & 0xFF);
}

// x is in the low word and y in the high word: 0x0014FFFF gives x = -1 and y = 20.
void setCursor(InputState& input, int64_t lParam) {
    input.cursorX = signExtended(lowWord(static_cast<uint64_t>(lParam)));
    input.cursorY = signExtended(highWord(static_cast<uint64_t>(lParam)));
}

// A packet with neither flag leaves the field as it was, so pure movement does not disturb the
// buttons. If both flags are set, the press wins.
void applyRawButton(ButtonTransition& field, uint16_t flags, uint16_t down, uint16_t up) {
    if (flags & down)
        field = Pressed;
    else if (flags & up)
        field = Released;
}

} // namespace

void WindowsApplication::readRawInput(int64_t handle) {
    // Aligned to 8 bytes because the buffer is read through a RawInput pointer below.
    alignas(8) unsigned char buffer[64];
    uint32_t size = sizeof(buffer);
    // UINT32_MAX signals failure, and the input then keeps its earlier values.
    if (getRawInputData(handle, buffer, &size, sizeof(RawInputHeader)) == UINT32_MAX)
        return;
    const auto* packet = reinterpret_cast<const RawInput*>(buffer);
    if (packet->header.dwType != RIM_TYPEMOUSE)
        return;
    const RawMouse& mouse = packet->mouse;
    input.rawDeltaX = mouse.lLastX;
    input.rawDeltaY = mouse.lLastY;
    const uint16_t flags = mouse.usButtonFlags;
    applyRawButton(input.rawLeftButton, flags, RI_MOUSE_LEFT_BUTTON_DOWN, RI_MOUSE_LEFT_BUTTON_UP);
    applyRawButton(input.rawMiddleButton, flags, RI_MOUSE_MIDDLE_BUTTON_DOWN,
                   RI_MOUSE_MIDDLE_BUTTON_UP);
    applyRawButton(input.rawRightButton, flags, RI_MOUSE_RIGHT_BUTTON_DOWN,
                   RI_MOUSE_RIGHT_BUTTON_UP);
}

int64_t WindowsApplication::handleMessage(Platform::Window& target, uint32_t message,
                                          uint64_t wParam, int64_t lParam) {
    switch (message) {
    case WM_DESTROY:
        postQuitMessage(0);
        return 0;
    case WM_CLOSE:
        target.destroy();
        return 0;
    case WM_SIZE:
        // A minimized window has no usable client area, so listeners keep the last real size.
        if (wParam != SIZE_MINIMIZED) {
            // Width is the low word and height the high word: 0x02580320 is 800 x 600. The event
            // lives on the stack, so a listener must not keep its address.
            ClientAreaResizeEvent resized(lowWord(static_cast<uint64_t>(lParam)),
                                          highWord(static_cast<uint64_t>(lParam)));
            eventManager.triggerEvent(&resized);
        }
        return 0;
    case WM_KEYDOWN:
        // Skips auto-repeat, so a held key is recorded once, when it goes down.
        if (!(lParam & KEY_REPEAT_BIT))
            appendKey(input.keyDownCodes, input.keyDownCount, wParam);
        return 0;
    case WM_KEYUP:
        appendKey(input.keyUpCodes, input.keyUpCount, wParam);
        return 0;
    case WM_MOUSEMOVE:
        setCursor(input, lParam);
        return 0;
    case WM_LBUTTONDOWN:
        input.leftButton = Pressed;
        setCursor(input, lParam);
        return 0;
    case WM_RBUTTONDOWN:
        input.rightButton = Pressed;
        setCursor(input, lParam);
        return 0;
    case WM_MBUTTONDOWN:
        input.middleButton = Pressed;
        setCursor(input, lParam);
        return 0;
    case WM_LBUTTONUP:
        input.leftButton = Released;
        setCursor(input, lParam);
        return 0;
    case WM_RBUTTONUP:
        input.rightButton = Released;
        setCursor(input, lParam);
        return 0;
    case WM_MBUTTONUP:
        input.middleButton = Released;
        setCursor(input, lParam);
        return 0;
    case WM_MOUSEWHEEL:
        setCursor(input, lParam);
        // The turn is the signed high word of wParam: 0xFF88 becomes -120.
        input.wheelDelta = signExtended(highWord(wParam));
        return 0;
    case WM_INPUT:
        readRawInput(lParam);
        return 0;
    case WM_DEVICECHANGE:
        // Devices have come or gone, so the gamepads are polled again.
        if (supportsGamepads())
            pollGamepads(input);
        return 0;
    default:
        return 0; // default processing has nothing to do here
    }
}

// Until WM_CREATE has stored the application, userData is not set and messages are answered with
// 0. WM_CREATE itself ends here and is not forwarded.
int64_t windowProcedure(Platform::Window& window, uint32_t message, uint64_t wParam,
                        int64_t lParam) {
    if (message == WM_CREATE)
        window.userData = reinterpret_cast<void*>(lParam);
    auto* application = static_cast<WindowsApplication*>(window.userData);
    if (!application || message == WM_CREATE)
        return 0;
    return application->handleMessage(window, message, wParam, lParam);
}

} // namespace Vantor
