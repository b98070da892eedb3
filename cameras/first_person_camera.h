#pragma once

#include "cameras/base_camera.h"

namespace Vantor {

// A camera turned by mouse look: pitch about its own right axis, yaw about the world up.
class FirstPersonCamera : public BaseCamera {
public:
    void rotate(float3 angles) override;
    // Pitch about right, then yaw about the pitched up, then roll about look; a zero or NaN
    // angle skips its step.
    void rotate(float pitch, float yaw, float roll) override;

    // Turns up and look about right; positive turns the view down. Not clamped.
    void pitch(float angle);
    // Turns right, up and look about worldUp; positive turns the view right.
    void yaw(float angle);
};

} // namespace Vantor
