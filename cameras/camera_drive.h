#pragma once

#include "cameras/first_person_camera.h"
#include "input/keyboard_controller.h"
#include "input/mouse_controller.h"

namespace Vantor {

// Units per second of the keyboard camera drive, unless the caller gives another speed.
inline constexpr float cameraDriveSpeed = 10.0f;

// The keyboard-and-mouse drive of a first-person camera, once per frame after the controller's
// update. keys slots 0-3 are W, S, D, A: D wins over A and W over S, a strafe and a forward
// move combine. Then yaw by dt * mouse.deltaX, pitch by dt * mouse.deltaY and update().
void driveCamera(FirstPersonCamera& camera, const KeyBindings<7>& keys,
                 const MouseController& mouse, float dt, float speed = cameraDriveSpeed);

} // namespace Vantor
