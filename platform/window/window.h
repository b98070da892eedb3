#pragma once

#include "platform/window/messages.h"

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Vantor::Platform {

class Window;
using WindowProcedure = int64_t (*)(Window& window, uint32_t message, uint64_t wParam,
                                    int64_t lParam);

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Top-left position that centres a window of w x h on a screen: the screen halved as unsigned,
// the window extents halved rounding toward zero. May be negative.
struct Point {
    int32_t x = 0, y = 0;
};
Point centredWindowPosition(int32_t screenWidth, int32_t screenHeight, int32_t width,
                            int32_t height);

// The primary screen's size, or nothing when no display is available.
bool primaryScreenSize(int32_t& width, int32_t& height);

// The application's one top-level window over SDL. A headless window has no SDL window: it
// keeps its client size and receives only the messages posted to it.
class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Delivers WM_CREATE with `creationParameter` as lParam before returning.
    bool create(const std::string& title, Point position, int32_t clientWidth, int32_t clientHeight,
                WindowProcedure procedure, void* creationParameter, bool headless);
    void show();
    // Delivers WM_DESTROY synchronously; a window already destroyed is left alone.
    void destroy();
    bool exists() const { return created; }
    bool isHeadless() const { return headless; }

    // Calls the window procedure, or the default processing when there is none.
    int64_t send(uint32_t message, uint64_t wParam, int64_t lParam);

    // Client rectangle in screen coordinates.
    Rect clientRect() const;
    Point position() const;
    void confineCursor(const Rect& screenRect);
    void releaseCursor();
    // Whether the window has the keyboard focus; a headless window never has it.
    bool hasInputFocus() const;
    // Relative mouse mode: the cursor is hidden and held, and motion arrives as raw, unbounded
    // deltas (no edge of the window or screen stops it). False when the platform refuses it
    // (and always for a headless window).
    bool setRelativeMouse(bool on);
    SDL_Window* sdlWindow() const { return window; }

    void* userData = nullptr;

private:
    SDL_Window* window = nullptr;
    WindowProcedure procedure = nullptr;
    bool created = false;
    bool headless = false;
    int32_t headlessWidth = 0;
    int32_t headlessHeight = 0;
};

void showCursor(bool show);

// The thread's message queue: posted messages first, then SDL's events translated.
bool peekMessage(Message& message);
void postMessage(const Message& message);
void postQuitMessage(int exitCode);
// Drops the posted messages still waiting, such as the quit a previous window's destruction left.
void discardPostedMessages();

// A hang-up (the terminal closed, the session ended) ends the run as a termination request does:
// through the quit message, so the application shuts down and closes its log. Call after SDL's
// event subsystem is up, which answers termination requests; a hang-up the process was started
// to ignore stays ignored.
void treatHangUpAsTerminationRequest();

// When the display server goes away under a running window, the windowing library cannot go on:
// `handler` runs (to say so and close what must be closed), then the process exits with status
// 1 instead of the library's silent exit. Installed for an X11 display only; call once the
// window exists.
using DisplayLostHandler = void (*)();
void onDisplayConnectionLost(DisplayLostHandler handler);

// The Windows virtual-key code of an SDL key, 0 for keys without one.
uint8_t virtualKeyFromSdl(SDL_Keycode key);
// The SDL key that stands for a virtual-key code (the first, where several share it).
SDL_Keycode sdlKeyFromVirtualKey(uint8_t code);
// Appends the messages an SDL event stands for (none for events the engine does not handle).
void translateEvent(const SDL_Event& event, std::vector<Message>& messages);

// Reads the raw-input packet of a WM_INPUT message. With a null buffer `size` receives the
// packet size; otherwise the packet is copied when it fits. Returns the bytes copied, 0 for a
// size query, or UINT32_MAX when the handle is unknown, the buffer too small or the header
// size wrong.
uint32_t getRawInputData(int64_t handle, void* buffer, uint32_t* size, uint32_t headerSize);
// Stores a raw mouse packet and returns its handle, for the WM_INPUT lParam.
int64_t storeRawMousePacket(const RawMouse& mouse);

} // namespace Vantor::Platform
