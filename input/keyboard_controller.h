#pragma once

#include "input/input_state.h"

#include <cstdint>
#include <cstring>

namespace Vantor {

// This frame's key transitions, copied from the input record.
class KeyboardController {
public:
    explicit KeyboardController(InputState* input) : input(input) {}
    virtual ~KeyboardController() = default;

    void snapshot() {
        keysDownCount = clampCount(input->keyDownCount);
        std::memcpy(keysDown, input->keyDownCodes, keysDownCount);
        keysUpCount = clampCount(input->keyUpCount);
        std::memcpy(keysUp, input->keyUpCodes, keysUpCount);
    }

    InputState* input;
    uint8_t keysDown[InputState::maxKeyCodes] = {};
    uint8_t keysUp[InputState::maxKeyCodes] = {};
    uint32_t keysDownCount = 0;
    uint32_t keysUpCount = 0;

private:
    static uint32_t clampCount(uint32_t count) {
        return count < InputState::maxKeyCodes ? count : InputState::maxKeyCodes;
    }
};

// Key bindings over a keyboard: keyHeld[i] goes true in the frame whose key-down list holds
// keyCodes[i] and false in a frame whose key-up list holds it. Slots are read by index.
template <uint32_t N> struct KeyBindings {
    static constexpr uint32_t count = N;

    void scanKeyDowns(const KeyboardController& keyboard) {
        scan(keyboard.keysDown, keyboard.keysDownCount, true);
    }
    void scanKeyUps(const KeyboardController& keyboard) {
        scan(keyboard.keysUp, keyboard.keysUpCount, false);
    }

    uint8_t keyCodes[N] = {};
    bool keyHeld[N] = {};

private:
    void scan(const uint8_t* codes, uint32_t codeCount, bool held) {
        for (uint32_t i = 0; i < N; ++i) {
            for (uint32_t k = 0; k < codeCount; ++k) {
                if (codes[k] == keyCodes[i]) {
                    keyHeld[i] = held;
                    break;
                }
            }
        }
    }
};

} // namespace Vantor
