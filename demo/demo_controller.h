#pragma once

#include "input/keyboard_controller.h"
#include "input/mouse_controller.h"

// Key bindings plus a mouse, updated once a frame by the demonstration scene. Slots are read
// by index: W, S, D, A, P, Space, Escape by default.
class DemoController : public Vantor::KeyBindings<7> {
public:
    explicit DemoController(Vantor::InputState* input) : keyboard(input), mouse(input) {
        const uint8_t codes[count] = {0x57, 0x53, 0x44, 0x41, 0x50, 0x20, 0x1B};
        for (uint32_t i = 0; i < count; ++i)
            keyCodes[i] = codes[i];
    }
    virtual ~DemoController() = default;

    // Keyboard snapshot, mouse update, key-down scan, key-up scan.
    void update() {
        keyboard.snapshot();
        mouse.update();
        scanKeyDowns(keyboard);
        scanKeyUps(keyboard);
    }

    Vantor::KeyboardController keyboard;
    Vantor::MouseController mouse;
};
