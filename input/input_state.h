#pragma once

#include <cstdint>

namespace Vantor {

enum ButtonTransition : int32_t { None = 0, Pressed = 1, Released = 2 };

struct GamepadSlot {
    int32_t userIndex = -1;
    bool connected = false;
};

// One frame's input transitions, filled by the message handler and cleared after every frame.
struct InputState {
    static constexpr uint32_t maxKeyCodes = 128;

    uint32_t keyDownCount = 0;
    uint32_t keyUpCount = 0;
    uint32_t connectedGamepadCount = 0;
    int32_t leftThumbDeadZone = 7849;
    int32_t rightThumbDeadZone = 8689;
    int32_t triggerThreshold = 30;
    uint8_t keyDownCodes[maxKeyCodes] = {};
    uint8_t keyUpCodes[maxKeyCodes] = {};
    int32_t cursorX = 0;
    int32_t cursorY = 0;
    int32_t wheelDelta = 0;
    ButtonTransition leftButton = None;
    ButtonTransition middleButton = None;
    ButtonTransition rightButton = None;
    int32_t rawDeltaX = 0;
    int32_t rawDeltaY = 0;
    ButtonTransition rawLeftButton = None;
    ButtonTransition rawMiddleButton = None;
    ButtonTransition rawRightButton = None;
    GamepadSlot gamepads[4];
};

// Zeroes both counts and everything from the key lists through the raw buttons; the gamepad
// poll's results and the thresholds stay.
inline void clearInput(InputState& input) {
    input.keyDownCount = 0;
    input.keyUpCount = 0;
    for (auto& code : input.keyDownCodes)
        code = 0;
    for (auto& code : input.keyUpCodes)
        code = 0;
    input.cursorX = input.cursorY = input.wheelDelta = 0;
    input.leftButton = input.middleButton = input.rightButton = None;
    input.rawDeltaX = input.rawDeltaY = 0;
    input.rawLeftButton = input.rawMiddleButton = input.rawRightButton = None;
}

} // namespace Vantor
