/*
 * Buffers mouse and key messages between frames and copies them into ImGui's input state.
 * onMessage changes the stored state; apply copies it out once a frame and then clears what
 * belongs to that frame alone, the wheel steps and the press marks. mapKeys has to run on the same
 * ImGuiIO for ImGui to find its navigation keys in the table that apply fills.
 */
#include "app/panel_input.h"

#include "platform/window/messages.h"

#include <imgui.h>

#include <cfloat>

namespace Vantor {

using namespace Platform;

void PanelInput::setCursor(int64_t lParam) {
    // The halves are read as signed 16-bit values: 0xFFF6 means -10, a cursor left of or above the
    // client area.
    cursorX = static_cast<int16_t>(lowWord(static_cast<uint64_t>(lParam)));
    cursorY = static_cast<int16_t>(highWord(static_cast<uint64_t>(lParam)));
    cursorKnown = true;
}

void PanelInput::press(uint32_t button) {
    down[button] = true;
    pressedThisFrame[button] = true;
    // A new press cancels a release still waiting, so press, release, press within one frame
    // leaves the button down.
    releaseNextFrame[button] = false;
}

void PanelInput::release(uint32_t button) {
    if (pressedThisFrame[button])
        releaseNextFrame[button] = true;
    else
        down[button] = false;
}

void PanelInput::onMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    switch (message) {
    case WM_MOUSEMOVE:
        setCursor(lParam);
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        setCursor(lParam);
        press(message == WM_LBUTTONDOWN ? 0 : message == WM_RBUTTONDOWN ? 1 : 2);
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        setCursor(lParam);
        release(message == WM_LBUTTONUP ? 0 : message == WM_RBUTTONUP ? 1 : 2);
        break;
    case WM_MOUSEWHEEL:
        // The wheel message's position is in screen coordinates: only the delta is used.
        wheelSteps += static_cast<float>(static_cast<int16_t>(highWord(wParam))) /
                      static_cast<float>(WHEEL_DELTA);
        break;
    case WM_KEYDOWN:
        // The mask keeps the index within the 256 entries.
        keys[wParam & 0xFF] = true;
        break;
    case WM_KEYUP:
        keys[wParam & 0xFF] = false;
        break;
    default:
        break;
    }
}

void PanelInput::apply(ImGuiIO& io) {
    // ImGui takes -FLT_MAX as no mouse position, so nothing is hovered before the first mouse
    // message.
    io.MousePos = cursorKnown ? ImVec2(cursorX, cursorY) : ImVec2(-FLT_MAX, -FLT_MAX);
    for (uint32_t button = 0; button < buttonCount; ++button) {
        io.MouseDown[button] = down[button];
        // Applied after the copy, so this frame still shows the press and the next shows the
        // release.
        if (releaseNextFrame[button])
            down[button] = false;
        releaseNextFrame[button] = false;
        pressedThisFrame[button] = false;
    }
    io.MouseWheel = wheelSteps;
    wheelSteps = 0.0f;
    for (size_t code = 0; code < keys.size(); ++code)
        io.KeysDown[code] = keys[code];
    io.KeyShift = keys[0x10];
    io.KeyCtrl = keys[0x11];
    io.KeyAlt = keys[0x12];
}

// The cursor position is kept; only held and pending input is dropped.
void PanelInput::reset() {
    down = {};
    pressedThisFrame = {};
    releaseNextFrame = {};
    keys = {};
    wheelSteps = 0.0f;
}

void PanelInput::mapKeys(ImGuiIO& io) {
    io.KeyMap[ImGuiKey_Tab] = 0x09;
    io.KeyMap[ImGuiKey_LeftArrow] = 0x25;
    io.KeyMap[ImGuiKey_RightArrow] = 0x27;
    io.KeyMap[ImGuiKey_UpArrow] = 0x26;
    io.KeyMap[ImGuiKey_DownArrow] = 0x28;
    io.KeyMap[ImGuiKey_PageUp] = 0x21;
    io.KeyMap[ImGuiKey_PageDown] = 0x22;
    io.KeyMap[ImGuiKey_Home] = 0x24;
    io.KeyMap[ImGuiKey_End] = 0x23;
    io.KeyMap[ImGuiKey_Insert] = 0x2D;
    io.KeyMap[ImGuiKey_Delete] = 0x2E;
    io.KeyMap[ImGuiKey_Backspace] = 0x08;
    io.KeyMap[ImGuiKey_Space] = 0x20;
    io.KeyMap[ImGuiKey_Enter] = 0x0D;
    io.KeyMap[ImGuiKey_Escape] = 0x1B;
    io.KeyMap[ImGuiKey_A] = 'A';
    io.KeyMap[ImGuiKey_C] = 'C';
    io.KeyMap[ImGuiKey_V] = 'V';
    io.KeyMap[ImGuiKey_X] = 'X';
    io.KeyMap[ImGuiKey_Y] = 'Y';
    io.KeyMap[ImGuiKey_Z] = 'Z';
}

} // namespace Vantor
