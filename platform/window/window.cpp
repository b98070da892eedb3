/*
 * Provides a window and a message queue in the classic desktop style on top of SDL. When the
 * shared queue is empty, peekMessage polls SDL, and translateEvent turns each event into zero or
 * more messages; Window::send instead calls the window's procedure directly. Mouse input also
 * takes a second path: raw packets go into a ring of slots, and a WM_INPUT message carries the
 * handle that getRawInputData resolves. The queue, the ring and the last cursor position are
 * shared by the whole process and have no locks. The end of the code deals with a lost display
 * connection and hang-up signals.
 */
#include "platform/window/window.h"

#include <dlfcn.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace Vantor::Platform {
namespace {

// Holds posted messages and translated SDL events together, in order of arrival.
std::deque<Message>& messageQueue() {
    static std::deque<Message> queue;
    return queue;
}

// The latest raw packets; a handle stays readable while its message is handled.
struct RawPacketStore {
    // A packet's slot is its handle modulo this, so handle 257 overwrites the packet of handle 1.
    static constexpr size_t capacity = 256;
    std::array<RawInput, capacity> packets{};
    // Starts at 1 so that 0 is never a valid handle.
    int64_t nextHandle = 1;
};

RawPacketStore& rawPackets() {
    static RawPacketStore store;
    return store;
}

// Last position seen in a motion or button event, relative to the window; the starting value for
// wheel messages.
int32_t currentCursorX = 0;
int32_t currentCursorY = 0;

} // namespace

// A 1280 by 720 window on a 1920 by 1080 screen gets (960 - 640, 540 - 360) = (320, 180). A window
// larger than the screen gets a negative position.
Point centredWindowPosition(int32_t screenWidth, int32_t screenHeight, int32_t width,
                            int32_t height) {
    const auto halfScreenW = static_cast<int32_t>(static_cast<uint32_t>(screenWidth) / 2u);
    const auto halfScreenH = static_cast<int32_t>(static_cast<uint32_t>(screenHeight) / 2u);
    return {halfScreenW - width / 2, halfScreenH - height / 2};
}

// Asks for the desktop size of display 0. On failure width and height are left untouched.
bool primaryScreenSize(int32_t& width, int32_t& height) {
    if (!(SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO))
        return false;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return false;
    width = mode.w;
    height = mode.h;
    return true;
}

// Frees the native window without sending WM_DESTROY. destroy() clears the pointer, so the window
// is not freed twice.
Window::~Window() {
    if (window)
        SDL_DestroyWindow(window);
}

// A headless window skips SDL and ignores title and position, but still receives WM_CREATE. A
// native one starts hidden until show(). If SDL cannot create it, the function returns before the
// procedure is stored and no message is sent.
bool Window::create(const std::string& title, Point position, int32_t clientWidth,
                    int32_t clientHeight, WindowProcedure windowProcedure, void* creationParameter,
                    bool isHeadless) {
    headless = isHeadless;
    if (!headless) {
        window = SDL_CreateWindow(title.c_str(), position.x, position.y, clientWidth, clientHeight,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
        if (!window)
            return false;
    }
    headlessWidth = clientWidth;
    headlessHeight = clientHeight;
    procedure = windowProcedure;
    created = true;
    // Sent last, once the procedure, size and created flag are set, because the handler may
    // already use the window.
    send(WM_CREATE, 0, reinterpret_cast<int64_t>(creationParameter));
    return true;
}

void Window::show() {
    if (window)
        SDL_ShowWindow(window);
}

void Window::destroy() {
    if (!created)
        return;
    // Cleared first, so a WM_DESTROY handler that calls destroy() again returns at once.
    created = false;
    if (window) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    // The native window is already gone here, so clientRect() called from the handler answers with
    // the size given to create.
    if (procedure)
        procedure(*this, WM_DESTROY, 0, 0);
}

// Bypasses the queue: the procedure runs before this returns, and its result is passed back.
int64_t Window::send(uint32_t message, uint64_t wParam, int64_t lParam) {
    if (!procedure)
        return 0;
    return procedure(*this, message, wParam, lParam);
}

// The client area in screen coordinates. Without a native window it sits at (0, 0) with the size
// given to create.
Rect Window::clientRect() const {
    if (!window)
        return {0, 0, headlessWidth, headlessHeight};
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    return {x, y, x + w, y + h};
}

Point Window::position() const {
    const Rect r = clientRect();
    return {r.left, r.top};
}

// Takes screen coordinates, while SDL wants a rectangle relative to the window. With the window at
// (100, 50), edges 100, 50, 900, 650 become origin (0, 0) and size 800 by 600.
void Window::confineCursor(const Rect& screenRect) {
    if (!window)
        return;
    const Point origin = position();
    const SDL_Rect local{screenRect.left - origin.x, screenRect.top - origin.y,
                         screenRect.right - screenRect.left, screenRect.bottom - screenRect.top};
    SDL_SetWindowMouseRect(window, &local);
}

void Window::releaseCursor() {
    if (window)
        SDL_SetWindowMouseRect(window, nullptr);
}

bool Window::hasInputFocus() const {
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool Window::setRelativeMouse(bool on) {
    if (!window)
        return false;
    return SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0;
}

void showCursor(bool show) {
    if (SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO)
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool peekMessage(Message& message) {
    auto& queue = messageQueue();
    // SDL is polled only once the queue is drained, so messages posted earlier come first.
    if (queue.empty() && SDL_WasInit(SDL_INIT_EVENTS)) {
        std::vector<Message> translated;
        SDL_Event event;
        // Events that translate to nothing are passed over; otherwise one of them would look like
        // an empty queue. Polling stops at the first event that yields messages. A motion yields
        // two, and the second waits in the queue for the next call.
        while (translated.empty() && SDL_PollEvent(&event))
            translateEvent(event, translated);
        queue.insert(queue.end(), translated.begin(), translated.end());
    }
    if (queue.empty())
        return false;
    message = queue.front();
    queue.pop_front();
    return true;
}

void postMessage(const Message& message) {
    messageQueue().push_back(message);
}

// A negative exit code is sign-extended into wParam, so the receiver must cast it back to int.
void postQuitMessage(int exitCode) {
    postMessage({WM_QUIT, static_cast<uint64_t>(exitCode), 0});
}

// Also drops translated messages still waiting in the queue; events not yet polled from SDL
// remain.
void discardPostedMessages() {
    messageQueue().clear();
}

namespace {

struct KeyMapping {
    SDL_Keycode key;
    uint8_t code;
};

// Keys outside the letter, digit, function-key and keypad-digit ranges.
constexpr KeyMapping namedKeys[] = {
    {SDLK_BACKSPACE, 0x08},    {SDLK_TAB, 0x09},         {SDLK_RETURN, 0x0D},
    {SDLK_LSHIFT, 0x10},       {SDLK_RSHIFT, 0x10},      {SDLK_LCTRL, 0x11},
    {SDLK_RCTRL, 0x11},        {SDLK_LALT, 0x12},        {SDLK_RALT, 0x12},
    {SDLK_PAUSE, 0x13},        {SDLK_CAPSLOCK, 0x14},    {SDLK_ESCAPE, 0x1B},
    {SDLK_SPACE, 0x20},        {SDLK_PAGEUP, 0x21},      {SDLK_PAGEDOWN, 0x22},
    {SDLK_END, 0x23},          {SDLK_HOME, 0x24},        {SDLK_LEFT, 0x25},
    {SDLK_UP, 0x26},           {SDLK_RIGHT, 0x27},       {SDLK_DOWN, 0x28},
    {SDLK_PRINTSCREEN, 0x2C},  {SDLK_INSERT, 0x2D},      {SDLK_DELETE, 0x2E},
    {SDLK_KP_0, 0x60},         {SDLK_KP_MULTIPLY, 0x6A}, {SDLK_KP_PLUS, 0x6B},
    {SDLK_KP_MINUS, 0x6D},     {SDLK_KP_PERIOD, 0x6E},   {SDLK_KP_DIVIDE, 0x6F},
    {SDLK_SEMICOLON, 0xBA},    {SDLK_EQUALS, 0xBB},      {SDLK_COMMA, 0xBC},
    {SDLK_MINUS, 0xBD},        {SDLK_PERIOD, 0xBE},      {SDLK_SLASH, 0xBF},
    {SDLK_BACKQUOTE, 0xC0},    {SDLK_LEFTBRACKET, 0xDB}, {SDLK_BACKSLASH, 0xDC},
    {SDLK_RIGHTBRACKET, 0xDD}, {SDLK_QUOTE, 0xDE},
};

} // namespace

// Letters and digits map to their uppercase ASCII codes and the other ranges by offset: F5 gives
// 0x70 + 4 = 0x74. A key without a code gives 0, which translateEvent drops.
uint8_t virtualKeyFromSdl(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z)
        return static_cast<uint8_t>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return static_cast<uint8_t>('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return static_cast<uint8_t>(0x70 + (key - SDLK_F1));
    // SDL places keypad 0 after keypad 9, so it does not fit this range and is in namedKeys.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return static_cast<uint8_t>(0x61 + (key - SDLK_KP_1));
    for (const KeyMapping& mapping : namedKeys) {
        if (mapping.key == key)
            return mapping.code;
    }
    return 0;
}

SDL_Keycode sdlKeyFromVirtualKey(uint8_t code) {
    if (code >= 'A' && code <= 'Z')
        return SDLK_a + (code - 'A');
    if (code >= '0' && code <= '9')
        return SDLK_0 + (code - '0');
    if (code >= 0x70 && code <= 0x7B)
        return SDLK_F1 + (code - 0x70);
    // These codes equal ASCII 'a' to 'i' but mean keypad digits here; letters use the uppercase
    // range.
    if (code >= 0x61 && code <= 0x69)
        return SDLK_KP_1 + (code - 0x61);
    // Left and right modifiers share a code and the first entry wins, so 0x10 gives the left Shift
    // key even if the right one produced it.
    for (const KeyMapping& mapping : namedKeys) {
        if (mapping.code == code)
            return mapping.key;
    }
    return SDLK_UNKNOWN;
}

namespace {

// Packs width low and height high: 800 by 600 gives 0x02580320. A null window gives 0.
uint32_t windowSizeParam(SDL_Window* window) {
    int w = 0, h = 0;
    if (window)
        SDL_GetWindowSize(window, &w, &h);
    return static_cast<uint32_t>(makeLParam(w, h));
}

// The message carries just a handle, so the packet must be read before 256 newer ones replace it.
void appendRawMouse(std::vector<Message>& messages, int32_t dx, int32_t dy, uint16_t flags) {
    RawMouse mouse;
    mouse.lLastX = dx;
    mouse.lLastY = dy;
    mouse.usButtonFlags = flags;
    messages.push_back({WM_INPUT, 0, storeRawMousePacket(mouse)});
}

// Adds a message with the position and then a raw one without motion. Buttons other than left,
// right and middle add neither and leave the stored cursor position alone.
void translateButton(const SDL_MouseButtonEvent& button, bool down,
                     std::vector<Message>& messages) {
    uint32_t message = 0;
    uint16_t rawFlag = 0;
    switch (button.button) {
    case SDL_BUTTON_LEFT:
        message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        rawFlag = down ? RI_MOUSE_LEFT_BUTTON_DOWN : RI_MOUSE_LEFT_BUTTON_UP;
        break;
    case SDL_BUTTON_RIGHT:
        message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        rawFlag = down ? RI_MOUSE_RIGHT_BUTTON_DOWN : RI_MOUSE_RIGHT_BUTTON_UP;
        break;
    case SDL_BUTTON_MIDDLE:
        message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        rawFlag = down ? RI_MOUSE_MIDDLE_BUTTON_DOWN : RI_MOUSE_MIDDLE_BUTTON_UP;
        break;
    default:
        return;
    }
    currentCursorX = button.x;
    currentCursorY = button.y;
    // Each coordinate is cut to 16 bits, so the reader must sign-extend it: -5 is stored as
    // 0xFFFB.
    messages.push_back({message, 0, makeLParam(button.x, button.y)});
    appendRawMouse(messages, 0, 0, rawFlag);
}

} // namespace

void translateEvent(const SDL_Event& event, std::vector<Message>& messages) {
    switch (event.type) {
    // Becomes WM_CLOSE and not WM_QUIT, so the window procedure can decide what closing means.
    case SDL_QUIT:
        messages.push_back({WM_CLOSE, 0, 0});
        break;
    case SDL_WINDOWEVENT: {
        SDL_Window* window = SDL_GetWindowFromID(event.window.windowID);
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            messages.push_back({WM_CLOSE, 0, 0});
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            messages.push_back(
                {WM_SIZE, SIZE_RESTORED, makeLParam(event.window.data1, event.window.data2)});
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            messages.push_back({WM_SIZE, SIZE_MINIMIZED, 0});
            break;
        case SDL_WINDOWEVENT_RESTORED:
            // This event brings no size of its own, so the window is asked for it.
            messages.push_back({WM_SIZE, SIZE_RESTORED, windowSizeParam(window)});
            break;
        default:
            break;
        }
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const uint8_t code = virtualKeyFromSdl(event.key.keysym.sym);
        if (code == 0)
            break;
        const bool down = event.type == SDL_KEYDOWN;
        // Lets a handler tell a held key from a fresh press; a release never has the bit.
        const int64_t lParam = (down && event.key.repeat) ? KEY_REPEAT_BIT : 0;
        messages.push_back({down ? WM_KEYDOWN : WM_KEYUP, code, lParam});
        break;
    }
    case SDL_MOUSEMOTION:
        currentCursorX = event.motion.x;
        currentCursorY = event.motion.y;
        messages.push_back({WM_MOUSEMOVE, 0, makeLParam(event.motion.x, event.motion.y)});
        appendRawMouse(messages, event.motion.xrel, event.motion.yrel, 0);
        break;
    case SDL_MOUSEBUTTONDOWN:
        translateButton(event.button, true, messages);
        break;
    case SDL_MOUSEBUTTONUP:
        translateButton(event.button, false, messages);
        break;
    case SDL_MOUSEWHEEL: {
        // The wheel message carries screen coordinates of the cursor.
        int x = currentCursorX, y = currentCursorY;
        // Without video, the position stays the last one stored from a motion or button event.
        if (SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO)
            SDL_GetGlobalMouseState(&x, &y);
        // A full notch of 1.0 gives 120 and a fine step of 0.25 gives 30.
        const auto delta = static_cast<int32_t>(std::lround(event.wheel.preciseY * WHEEL_DELTA));
        // Narrowing to 16 bits first keeps a negative delta out of the upper bits: -120 becomes
        // 0xFF88 and wParam 0xFF880000.
        const uint64_t wParam = static_cast<uint64_t>(static_cast<uint16_t>(delta)) << 16;
        messages.push_back({WM_MOUSEWHEEL, wParam, makeLParam(x, y)});
        break;
    }
    // SDL can report one gamepad both as a joystick and as a controller, so plugging it in may
    // give more than one message.
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
        messages.push_back({WM_DEVICECHANGE, 0x0007, 0});
        break;
    default:
        break;
    }
}

int64_t storeRawMousePacket(const RawMouse& mouse) {
    auto& store = rawPackets();
    const int64_t handle = store.nextHandle++;
    RawInput& packet = store.packets[static_cast<size_t>(handle) % RawPacketStore::capacity];
    packet.header = {RIM_TYPEMOUSE, sizeof(RawInput), 0, 0};
    packet.mouse = mouse;
    return handle;
}

// Works in two steps: a null buffer stores the needed size, 48, in *size and returns 0; a call
// with a large enough buffer copies the packet and returns 48. Failures return UINT32_MAX. Reading
// does not remove the packet.
uint32_t getRawInputData(int64_t handle, void* buffer, uint32_t* size, uint32_t headerSize) {
    auto& store = rawPackets();
    constexpr uint32_t failure = UINT32_MAX;
    // Accepts the last 256 handles. With nextHandle at 258, handle 2 is 256 back and readable,
    // while handle 1 is refused because its slot now holds packet 257.
    const bool known = handle > 0 && handle < store.nextHandle &&
                       store.nextHandle - handle <= static_cast<int64_t>(RawPacketStore::capacity);
    if (!known || !size || headerSize != sizeof(RawInputHeader))
        return failure;
    if (!buffer) {
        *size = sizeof(RawInput);
        return 0;
    }
    if (*size < sizeof(RawInput))
        return failure;
    std::memcpy(buffer, &store.packets[static_cast<size_t>(handle) % RawPacketStore::capacity],
                sizeof(RawInput));
    return sizeof(RawInput);
}

namespace {

// Only async-signal-safe work here: the termination handler that the event subsystem installed
// turns the request into a quit event at the next event pump.
extern "C" void forwardHangUp(int) {
    // If no SIGTERM handler is installed, the default action ends the process here.
    std::raise(SIGTERM);
}

} // namespace

namespace {

DisplayLostHandler displayLost = nullptr;

// Xlib's handler of a broken connection: it must not return, as Xlib exits when it does.
extern "C" int onDisplayIoError(void*) {
    if (displayLost)
        displayLost();
    // Skips atexit handlers and static destructors, which could try to use the dead connection.
    std::_Exit(1);
}

} // namespace

// Must be called after SDL's video is initialised: with no current driver, or one other than x11,
// it returns without installing anything.
void onDisplayConnectionLost(DisplayLostHandler handler) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return;
    // The library the video driver loaded; this process does not link it itself.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11)
        return;
    using SetIoErrorHandler = void* (*)(int (*)(void*));
    const auto setHandler = reinterpret_cast<SetIoErrorHandler>(dlsym(x11, "XSetIOErrorHandler"));
    if (setHandler) {
        // Set before the handler is installed, so an error right afterwards already finds it.
        displayLost = handler;
        setHandler(onDisplayIoError);
    }
    // Gives back only the reference dlopen added; the video driver's own keeps the library loaded.
    dlclose(x11);
}

void treatHangUpAsTerminationRequest() {
    struct sigaction current {};
    // An ignored SIGHUP, as set up by nohup, stays ignored, so the process outlives its terminal.
    if (sigaction(SIGHUP, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
        return;
    struct sigaction forward {};
    forward.sa_handler = forwardHangUp;
    // The empty mask does not hold back SIGTERM while forwardHangUp raises it.
    sigemptyset(&forward.sa_mask);
    sigaction(SIGHUP, &forward, nullptr);
}

} // namespace Vantor::Platform
