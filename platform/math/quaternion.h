#pragma once

#include "platform/math/types.h"

// Unit quaternions (x, y, z, w), w the scalar part, as the platform math layer's bounding
// volumes store their orientations.
namespace Vantor {

// Hamilton product a * b: the rotation b followed by a.
inline float4 quaternionProduct(float4 a, float4 b) {
    return {a.w * b.x + b.w * a.x + a.y * b.z - a.z * b.y,
            a.w * b.y + b.w * a.y + a.z * b.x - a.x * b.z,
            a.w * b.z + b.w * a.z + a.x * b.y - a.y * b.x,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// q v q*, for a unit q.
inline float3 quaternionRotate(float3 v, float4 q) {
    const float3 u{q.x, q.y, q.z};
    const float3 t = 2.0f * cross(u, v);
    return v + q.w * t + cross(u, t);
}

// q* v q, the inverse rotation, for a unit q.
inline float3 quaternionRotateInverse(float3 v, float4 q) {
    return quaternionRotate(v, {-q.x, -q.y, -q.z, q.w});
}

// The rotation of a row-vector matrix whose upper 3 x 3 rows may carry a scale: each row is
// normalised first.
float4 quaternionFromRows(const float4x4& m);

} // namespace Vantor
