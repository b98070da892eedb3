/*
 * Turns one frame of held keys and mouse travel into camera motion. The moves come first, so they
 * follow the axes from before this frame's turn; update() comes last and rebuilds the view from
 * both.
 */
#include "cameras/camera_drive.h"

namespace Vantor {

namespace {
enum DriveSlot : uint32_t { Forward = 0, Backward = 1, StrafeRight = 2, StrafeLeft = 3 };
}

void driveCamera(FirstPersonCamera& camera, const KeyBindings<7>& keys,
                 const MouseController& mouse, float dt, float speed) {
    const float step = speed * dt;
    if (keys.keyHeld[StrafeRight])
        camera.position += camera.right * step;
    else if (keys.keyHeld[StrafeLeft])
        camera.position -= camera.right * step;
    if (keys.keyHeld[Forward])
        camera.position += camera.look * step;
    else if (keys.keyHeld[Backward])
        camera.position -= camera.look * step;
    camera.yaw(dt * mouse.deltaX);
    camera.pitch(dt * mouse.deltaY);
    camera.update();
}

} // namespace Vantor
