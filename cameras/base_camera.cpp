/*
 * Keeps a left-handed camera frame and derives from it the matrices and frusta the renderer reads.
 * lookAt, setPosition and translate change only the position and axes, and setProjection only the
 * lens; update() then squares up the axes and rebuilds the view, so it has to run last, before
 * viewProjection or worldFrustum is read.
 */
#include "cameras/base_camera.h"

#include "platform/math/matrix_functions.h"
#include "simulation/math_functions.h"

#include <cmath>
#include <numbers>

namespace Vantor {

BaseCamera::BaseCamera() {
    setProjection(std::numbers::pi_v<float> / 4.0f, 1.0f, 1.0f, 1.0f, 1000.0f);
    update();
}

void BaseCamera::translate(float3 offset) {
    position += offset;
}

void BaseCamera::rotate(float3) {}

void BaseCamera::rotate(float, float, float) {}

void BaseCamera::setProjection(float fov, float w, float h, float n, float f) {
    width = w;
    height = h;
    verticalFov = fov;
    nearZ = n;
    farZ = f;
    aspect = w / h;

    const float t = std::tan(fov / 2.0f);
    nearHeight = 2.0f * n * t;
    farHeight = 2.0f * f * t;
    nearWidth = nearHeight * aspect;
    farWidth = farHeight * aspect;
    horizontalFov = 2.0f * std::atan(nearWidth * 0.5f / n);

    BoundingFrustum::CreateFromMatrix(viewFrustum, XMMatrixPerspectiveFovLH(fov, aspect, n, f));

    // Maps view z to a depth of 0 to 1 after the divide by w = z: z = n gives q * n - q * n = 0,
    // and z = f gives f / f = 1. n and f must differ.
    const float q = f / (f - n);
    projection = {
        {{1.0f / (t * aspect), 0, 0, 0}, {0, 1.0f / t, 0, 0}, {0, 0, q, -q * n}, {0, 0, 1, 0}}};
    inverseProjection = inverse4x4(projection);

    const float y = f * t;
    const float x = aspect * y;
    farCornerRays[0] = {-x, -y, f, 0.0f};
    farCornerRays[1] = {-x, y, f, 0.0f};
    farCornerRays[2] = {x, y, f, 0.0f};
    farCornerRays[3] = {x, -y, f, 0.0f};

    viewport = {viewportX, viewportY, width, height, 0.0f, 1.0f};
}

void BaseCamera::update() {
    look = normalize3(look);
    // look keeps its direction and the old up is dropped. The cross product below needs no
    // normalising, because up and look are already unit length and perpendicular.
    up = normalize3(cross(look, right));
    right = cross(up, look);

    view = {{{right.x, right.y, right.z, -dot(right, position)},
             {up.x, up.y, up.z, -dot(up, position)},
             {look.x, look.y, look.z, -dot(look, position)},
             {0, 0, 0, 1}}};
    inverseView = inverse4x4(view);
    viewProjection = multiply4x4(projection, view);
    viewFrustum.Transform(worldFrustum, toRowVectorForm(inverseView));
}

void BaseCamera::lookAt(float3 eye, float3 target, float3 upDirection) {
    position = eye;
    worldUp = upDirection;
    look = normalize3(target - eye);
    right = normalize3(cross(worldUp, look));
    up = cross(look, right);
}

void BaseCamera::setPosition(float x, float y, float z) {
    position = {x, y, z};
}

} // namespace Vantor
