/*
 * Normalises vectors and quaternions, builds rotations, and multiplies and inverts matrices in the
 * engine's column-vector convention. The 4 x 4 product and inverse pass through the platform
 * layer's row-vector form and back, while the rest is written out component by component.
 * Integrating a quaternion leaves its length slightly off one, so it has to be normalised before a
 * rotation is built from it.
 */
#include "simulation/math_functions.h"

#include "platform/math/matrix_functions.h"
#include "platform/math/quaternion.h"

namespace Vantor {

float3 normalize3(float3 v) {
    const float len = length(v);
    // Negated so that a NaN length, for which every comparison is false, takes this branch too.
    if (!(len > 0.0f))
        return {};
    return v * (1.0f / len);
}

Matrix4x4 multiply4x4(const Matrix4x4& a, const Matrix4x4& b) {
    // (A B)^T = B^T A^T: the row-vector product of the transposes.
    return fromRowVectorForm(multiply(toRowVectorForm(b), toRowVectorForm(a)));
}

Matrix4x4 inverse4x4(const Matrix4x4& m) {
    // The inverse commutes with the transpose, so the row-vector cofactor inverse serves.
    return fromRowVectorForm(XMMatrixInverse(nullptr, toRowVectorForm(m)));
}

float4 transformHomogeneous(const Matrix4x4& m, float4 v) {
    float u[4];
    for (int r = 0; r < 4; ++r)
        u[r] = m.m[r][0] * v.x + m.m[r][1] * v.y + m.m[r][2] * v.z + m.m[r][3] * v.w;
    return {u[0] / u[3], u[1] / u[3], u[2] / u[3], u[3] / u[3]};
}

// Needs a unit quaternion, since the diagonal assumes length one. A quarter turn about z, (0, 0,
// 0.7071, 0.7071), gives 1 - 2 * 0.5 = 0 at m[0][0] and 2 * 0.5 = 1 at m[1][0], which carries +x
// to +y.
Matrix4x4 rotationFromQuaternion(const Quaternion& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return {{{1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * w * z, 2 * x * z + 2 * w * y, 0},
             {2 * x * y + 2 * w * z, 1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * w * x, 0},
             {2 * x * z - 2 * w * y, 2 * y * z + 2 * w * x, 1 - 2 * x * x - 2 * y * y, 0},
             {0, 0, 0, 1}}};
}

Matrix3x3 rotationAboutAxis(float3 a, float theta) {
    const float c = std::cos(theta), s = std::sin(theta), t = 1.0f - c;
    const float x = a.x, y = a.y, z = a.z;
    return {{{x * x * t + c, x * y * t - z * s, x * z * t + y * s},
             {x * y * t + z * s, y * y * t + c, y * z * t - x * s},
             {x * z * t - y * s, y * z * t + x * s, z * z * t + c}}};
}

float quaternionNormalize(Quaternion& q) {
    const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (!(squared > 0.0f)) {
        q.w = 1.0f;
        return 0.0f;
    }
    const float len = std::sqrt(squared);
    const float k = 1.0f / len;
    q = {q.x * k, q.y * k, q.z * k, q.w * k};
    return len;
}

void quaternionMultiply(Quaternion& p, const Quaternion& q) {
    const float4 r = quaternionProduct({p.x, p.y, p.z, p.w}, {q.x, q.y, q.z, q.w});
    p = {r.x, r.y, r.z, r.w};
}

void quaternionIntegrate(Quaternion& q, float3 angularVelocity, float dt) {
    Quaternion r{angularVelocity.x * dt, angularVelocity.y * dt, angularVelocity.z * dt, 0.0f};
    // The angular velocity stands on the left of the product, so it is taken in world axes, not
    // the body's.
    quaternionMultiply(r, q);
    q = {q.x + 0.5f * r.x, q.y + 0.5f * r.y, q.z + 0.5f * r.z, q.w + 0.5f * r.w};
}

Matrix3x3 inverse3x3(const Matrix3x3& a) {
    const auto& m = a.m;
    // These first-row cofactors serve twice: they give the determinant and, since the inverse is
    // the transposed cofactor matrix, its first column.
    const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const float k = 1.0f / (m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02);
    return {{{c00 * k, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k,
              (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k},
             {c01 * k, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k,
              (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k},
             {c02 * k, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k,
              (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k}}};
}

} // namespace Vantor
