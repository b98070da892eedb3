#pragma once

#include "platform/math/types.h"
#include "simulation/matrix.h"

// The engine's own scalar math, in the engine's column-vector convention.
namespace Vantor {

// v / |v|; the zero vector when |v| is 0 or not a number.
float3 normalize3(float3 v);
// A * B, B applied first.
Matrix4x4 multiply4x4(const Matrix4x4& a, const Matrix4x4& b);
// Cofactor inverse scaled by 1 / det; a singular matrix gives non-finite elements.
Matrix4x4 inverse4x4(const Matrix4x4& m);
// M * v divided by its w (no check for w = 0).
float4 transformHomogeneous(const Matrix4x4& m, float4 v);
Matrix4x4 rotationFromQuaternion(const Quaternion& q);
// Rotation by theta about the unit axis a: about +y, +z turns toward +x.
Matrix3x3 rotationAboutAxis(float3 a, float theta);
// Normalises q in place and returns its former length; a zero or NaN length leaves only w = 1
// set in q and returns 0.
float quaternionNormalize(Quaternion& q);
// p <- p (x) q, the Hamilton product.
void quaternionMultiply(Quaternion& p, const Quaternion& q);
// q <- q + ((w dt, 0) (x) q) / 2, without renormalising.
void quaternionIntegrate(Quaternion& q, float3 angularVelocity, float dt);
// Cofactor inverse scaled by 1 / det; a singular matrix gives non-finite elements.
Matrix3x3 inverse3x3(const Matrix3x3& m);

} // namespace Vantor
