#pragma once

#include "platform/math/types.h"

// Matrix operations of the platform math layer, in its row-vector convention (p' = p * M).
// Engine matrices (column vectors) are transposed on their way in and out.
namespace Vantor {

float4x4 transpose(const float4x4& m);

// p * a * b: applies a first.
float4x4 multiply(const float4x4& a, const float4x4& b);

// General inverse by cofactors. determinant, when given, receives the determinant; a singular
// matrix gives non-finite elements.
float4x4 XMMatrixInverse(float* determinant, const float4x4& m);

// Left-handed perspective projection: view depth nearZ maps to 0 and farZ to 1 after the
// division by w = z.
float4x4 XMMatrixPerspectiveFovLH(float fovAngleY, float aspectRatio, float nearZ, float farZ);

// (p, 1) * m, the point's image under an affine matrix.
float3 transformPoint(float3 p, const float4x4& m);
// p * m without the translation row.
float3 transformDirection(float3 v, const float4x4& m);

} // namespace Vantor
