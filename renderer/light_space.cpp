/*
 * Builds the matrices that carry world positions into a light's view, its clip space and on to
 * texture coordinates. Both lightLookTo and cubeFaceView only choose a direction and an up vector
 * and leave the work to lookToView. Translations sit in the last column, so a product applies its
 * right-hand matrix first.
 */
#include "renderer/light_space.h"

#include "simulation/math_functions.h"

#include <cmath>

namespace Vantor {

Matrix4x4 clipToTexture() {
    Matrix4x4 t;
    t.m[0][0] = 0.5f;
    t.m[0][3] = 0.5f;
    t.m[1][1] = -0.5f;
    t.m[1][3] = 0.5f;
    return t;
}

Matrix4x4 lookToView(float3 eye, float3 direction, float3 up) {
    const float3 look = normalize3(direction);
    // The up hint must not be parallel to the direction, or this cross product is zero and gives
    // no right axis.
    const float3 right = normalize3(cross(up, look));
    const float3 trueUp = cross(look, right);
    return {{{right.x, right.y, right.z, -dot(right, eye)},
             {trueUp.x, trueUp.y, trueUp.z, -dot(trueUp, eye)},
             {look.x, look.y, look.z, -dot(look, eye)},
             {0, 0, 0, 1}}};
}

Matrix4x4 lightLookTo(float3 eye, float3 direction) {
    if (std::abs(direction.y) == 1.0f) {
        const float length =
            std::sqrt(direction.y * direction.y + direction.z * direction.z + 1e-10f);
        // Straight down, (0, -1, 0), becomes about (0.00001, -1, 0), and the right axis comes out
        // as (0, 0, -1).
        direction = float3{0.00001f, direction.y, direction.z} * (1.0f / length);
    }
    return lookToView(eye, direction, {0.0f, 1.0f, 0.0f});
}

Matrix4x4 perspectiveProjection(float verticalFov, float aspect, float nearZ, float farZ) {
    const float yScale = 1.0f / std::tan(verticalFov * 0.5f);
    const float q = farZ / (farZ - nearZ);
    // After the divide by w = z, nearZ lands on depth 0 and farZ on q * (farZ - nearZ) / farZ = 1.
    return {{{yScale / aspect, 0, 0, 0}, {0, yScale, 0, 0}, {0, 0, q, -q * nearZ}, {0, 0, 1, 0}}};
}

Matrix4x4 orthographicProjection(float left, float right, float bottom, float top, float nearZ,
                                 float farZ) {
    const float width = right - left, height = top - bottom, depth = farZ - nearZ;
    return {{{2.0f / width, 0, 0, -(right + left) / width},
             {0, 2.0f / height, 0, -(top + bottom) / height},
             {0, 0, 1.0f / depth, -nearZ / depth},
             {0, 0, 0, 1}}};
}

Matrix4x4 cubeFaceView(float3 position, uint32_t face) {
    // The index is not checked, so face must be 0 to 5.
    return lookToView(position, cubeFaces[face].look, cubeFaces[face].up);
}

Matrix4x4 cubeFaceProjection(float nearZ, float farZ) {
    constexpr float justBelowOne = 0.99999994f;
    Matrix4x4 projection = perspectiveProjection(1.5707964f, 1.0f, nearZ, farZ);
    projection.m[0][0] = justBelowOne;
    projection.m[1][1] = justBelowOne;
    return projection;
}

} // namespace Vantor
