#pragma once

#include <array>
#include <cstdint>

struct ImGuiIO;

namespace Vantor {

// Carries the window's mouse and key messages to the panel's widgets. Messages are recorded as
// they arrive and handed over once a frame, before the widgets are built. The widgets compare
// each frame's button state with the last one, so a press and a release that arrive in the same
// frame (a click on a slow frame) reach them as a press this frame and a release the next.
class PanelInput {
public:
    // Records what a mouse, wheel or key message says; other messages are ignored.
    void onMessage(uint32_t message, uint64_t wParam, int64_t lParam);
    // Sets the cursor, the buttons, the wheel and the keys of `io` for the coming frame.
    void apply(ImGuiIO& io);
    // Forgets held buttons and keys, as when the panel closes with a button down.
    void reset();

    // Maps the widgets' navigation keys to the virtual-key codes this class stores.
    static void mapKeys(ImGuiIO& io);

private:
    static constexpr uint32_t buttonCount = 3;
    void press(uint32_t button);
    void release(uint32_t button);
    void setCursor(int64_t lParam);

    float cursorX = -1.0f;
    float cursorY = -1.0f;
    bool cursorKnown = false;
    float wheelSteps = 0.0f;
    std::array<bool, buttonCount> down{};
    // Pressed since the last hand-over: a release must wait a frame so the press is seen.
    std::array<bool, buttonCount> pressedThisFrame{};
    std::array<bool, buttonCount> releaseNextFrame{};
    std::array<bool, 256> keys{};
};

} // namespace Vantor
