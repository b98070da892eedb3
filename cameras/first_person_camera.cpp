/*
 * Turns the camera's axes with rotation matrices and leaves the view matrices stale until update()
 * runs. Each turn applies one matrix to the axes it moves, which keeps them perpendicular.
 */
#include "cameras/first_person_camera.h"

#include "simulation/math_functions.h"

namespace Vantor {

void FirstPersonCamera::rotate(float3 angles) {
    rotate(angles.x, angles.y, angles.z);
}

void FirstPersonCamera::rotate(float pitchAngle, float yawAngle, float rollAngle) {
    // A NaN angle compares unequal to 0 but must skip its step too.
    auto turns = [](float angle) { return angle < 0.0f || angle > 0.0f; };
    if (turns(pitchAngle)) {
        const Matrix3x3 r = rotationAboutAxis(right, pitchAngle);
        look = r * look;
        up = r * up;
    }
    if (turns(yawAngle)) {
        const Matrix3x3 r = rotationAboutAxis(up, yawAngle);
        look = r * look;
        right = r * right;
    }
    if (turns(rollAngle)) {
        const Matrix3x3 r = rotationAboutAxis(look, rollAngle);
        up = r * up;
        right = r * right;
    }
}

void FirstPersonCamera::pitch(float angle) {
    const Matrix3x3 r = rotationAboutAxis(right, angle);
    up = r * up;
    look = r * look;
}

// A pitched camera's up is no longer worldUp, so all three axes have to turn here. right stays
// level this way, whereas rotate() yaws about the camera's own up and can tilt it.
void FirstPersonCamera::yaw(float angle) {
    const Matrix3x3 r = rotationAboutAxis(worldUp, angle);
    right = r * right;
    up = r * up;
    look = r * look;
}

} // namespace Vantor
