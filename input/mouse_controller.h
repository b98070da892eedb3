/*
 * Keeps a borrowed pointer to the input record; update() must run before that record is cleared,
 * or the frame's transitions are lost.
 */
#pragma once

#include "input/input_state.h"

#include <cstdint>

namespace Vantor {

// Mouse state that lasts across frames: held buttons, the press anchor and scaled raw motion.
class MouseController {
public:
    explicit MouseController(InputState* input) : input(input) {}
    virtual ~MouseController() = default;

    void update();

    InputState* input;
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
    float deltaX = 0.0f;
    float deltaY = 0.0f;
    float sensitivity = 0.5f;
    // Smallest raw magnitude that counts as motion; 0 lets everything through.
    uint32_t deadZone = 0;
    // Cursor position at the latest press of any button; a release leaves it.
    int32_t anchorX = 0;
    int32_t anchorY = 0;
    bool leftHeld = false;
    bool rightHeld = false;
    bool middleHeld = false;
};

} // namespace Vantor
