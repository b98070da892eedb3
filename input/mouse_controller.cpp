/*
 * Each update copies the frame's record, scales raw motion, then turns press and release
 * transitions into held flags and a press anchor.
 */
#include "input/mouse_controller.h"

namespace Vantor {
namespace {

float scaledDelta(int32_t raw, uint32_t deadZone, float sensitivity) {
    // Negating in unsigned arithmetic keeps INT32_MIN from overflowing; its magnitude becomes
    // 2147483648.
    const uint32_t magnitude =
        raw < 0 ? 0u - static_cast<uint32_t>(raw) : static_cast<uint32_t>(raw);
    // At sensitivity 0.5 and dead zone 4, a raw 3 gives 0 and a raw -6 gives -3.
    return magnitude < deadZone ? 0.0f : static_cast<float>(raw) * sensitivity;
}

} // namespace

void MouseController::update() {
    cursorX = input->cursorX;
    cursorY = input->cursorY;
    wheelDelta = input->wheelDelta;
    leftButton = input->leftButton;
    middleButton = input->middleButton;
    rightButton = input->rightButton;
    rawDeltaX = input->rawDeltaX;
    rawDeltaY = input->rawDeltaY;
    rawLeftButton = input->rawLeftButton;
    rawMiddleButton = input->rawMiddleButton;
    rawRightButton = input->rawRightButton;

    deltaX = scaledDelta(rawDeltaX, deadZone, sensitivity);
    deltaY = scaledDelta(rawDeltaY, deadZone, sensitivity);

    bool pressed = false;
    if (leftButton == Pressed) {
        leftHeld = pressed = true;
    } else if (leftButton == Released) {
        leftHeld = false;
    }
    if (rightButton == Pressed) {
        rightHeld = pressed = true;
    } else if (rightButton == Released) {
        rightHeld = false;
    }
    if (middleButton == Pressed) {
        anchorX = cursorX;
        anchorY = cursorY;
        middleHeld = true;
        // Returning here loses nothing: left and right are already handled, and their press would
        // set the same anchor.
        return;
    }
    if (middleButton == Released)
        middleHeld = false;
    if (pressed) {
        anchorX = cursorX;
        anchorY = cursorY;
    }
}

} // namespace Vantor
