#pragma once

// The views and projections shadow maps are rendered with. Engine matrices (column vectors),
// left-handed, clip depth 0 ... 1.

#include "platform/math/types.h"
#include "simulation/matrix.h"

#include <array>
#include <cstdint>

namespace Vantor {

// Carries clip space into texture space: x from [-1, 1] to [0, 1], y from [-1, 1] to [1, 0].
Matrix4x4 clipToTexture();

// A view at `eye` looking along `direction` with `up` as the up hint.
Matrix4x4 lookToView(float3 eye, float3 direction, float3 up);

// A light's view along `direction` with up (0, 1, 0). A direction straight up or down is first
// tipped by 0.00001 on x, so that it is never parallel to the up vector.
Matrix4x4 lightLookTo(float3 eye, float3 direction);

Matrix4x4 perspectiveProjection(float verticalFov, float aspect, float nearZ, float farZ);

// Maps [left, right] x [bottom, top] x [nearZ, farZ] of view space onto clip space.
Matrix4x4 orthographicProjection(float left, float right, float bottom, float top, float nearZ,
                                 float farZ);

// The cube faces in the order +x, -x, +y, -y, +z, -z: the axis each looks along and its up.
struct CubeFace {
    float3 look;
    float3 up;
};
inline constexpr std::array<CubeFace, 6> cubeFaces = {{
    {{1, 0, 0}, {0, 1, 0}},
    {{-1, 0, 0}, {0, 1, 0}},
    {{0, 1, 0}, {0, 0, -1}},
    {{0, -1, 0}, {0, 0, 1}},
    {{0, 0, 1}, {0, 1, 0}},
    {{0, 0, -1}, {0, 1, 0}},
}};

Matrix4x4 cubeFaceView(float3 position, uint32_t face);
// The 90-degree projection of a cube face. Its x and y scale is the float just below 1, so that
// a direction on the edge between two faces falls inside both.
Matrix4x4 cubeFaceProjection(float nearZ, float farZ);

} // namespace Vantor
