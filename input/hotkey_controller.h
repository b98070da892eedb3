#pragma once

#include "input/keyboard_controller.h"

namespace Vantor {

// The frame loop's global hotkeys, by slot.
struct HotkeyController : KeyBindings<6> {
    enum Slot : uint32_t { Up = 0, Left = 1, Right = 2, Escape = 3, F5 = 4, F9 = 5 };

    explicit HotkeyController(InputState* input) : keyboard(input) {
        const uint8_t codes[count] = {0x26, 0x25, 0x27, 0x1B, 0x74, 0x78};
        for (uint32_t i = 0; i < count; ++i)
            keyCodes[i] = codes[i];
    }

    // Snapshot of this frame's keys, then the key-down scan and the key-up scan.
    void update() {
        keyboard.snapshot();
        scanKeyDowns(keyboard);
        scanKeyUps(keyboard);
    }

    KeyboardController keyboard;
};

} // namespace Vantor
