/*
 * Builds, combines and applies 4 x 4 matrices for row vectors, with translation in row 3. Results
 * are built in a local matrix and returned by value, so a caller may assign one back to an
 * argument. The two transform functions read just the first three columns and never divide by w,
 * so they suit affine matrices but not the output of XMMatrixPerspectiveFovLH.
 */
#include "platform/math/matrix_functions.h"

namespace Vantor {

float4x4 transpose(const float4x4& m) {
    float4x4 t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[r][c] = m.m[c][r];
    return t;
}

float4x4 multiply(const float4x4& a, const float4x4& b) {
    float4x4 p;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            p.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] +
                        a.m[r][3] * b.m[3][c];
    return p;
}

float4x4 XMMatrixInverse(float* determinant, const float4x4& matrix) {
    const auto& m = matrix.m;
    // 2 x 2 minors of the lower two rows and of the upper two rows.
    const float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    const float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    const float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    const float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    const float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    const float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    const float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    const float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    const float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    const float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    const float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    const float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    // Laplace expansion over row pairs: s0 to s5 and c0 to c5 take the column pairs 01, 02, 03,
    // 12, 13, 23 in that order, so each s is multiplied by the c of the two remaining columns.
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    if (determinant)
        *determinant = det;
    const float k = 1.0f / det;

    float4x4 inv;
    auto& r = inv.m;
    // Each element is the cofactor of the transposed position over the determinant. For a scale of
    // 2 along x alone, s0 = 2, c5 = 1 and det = 2, so this element is 1 * 1 / 2 = 0.5.
    r[0][0] = (m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3) * k;
    r[0][1] = (-m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3) * k;
    r[0][2] = (m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3) * k;
    r[0][3] = (-m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3) * k;
    r[1][0] = (-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1) * k;
    r[1][1] = (m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1) * k;
    r[1][2] = (-m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1) * k;
    r[1][3] = (m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1) * k;
    r[2][0] = (m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0) * k;
    r[2][1] = (-m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0) * k;
    r[2][2] = (m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0) * k;
    r[2][3] = (-m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0) * k;
    r[3][0] = (-m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0) * k;
    r[3][1] = (m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0) * k;
    r[3][2] = (-m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0) * k;
    r[3][3] = (m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0) * k;
    return inv;
}

float4x4 XMMatrixPerspectiveFovLH(float fovAngleY, float aspectRatio, float nearZ, float farZ) {
    // fovAngleY is the full vertical angle in radians: a right angle gives height 1, and an
    // aspectRatio of 2 then gives width 0.5.
    const float height = 1.0f / std::tan(0.5f * fovAngleY);
    const float width = height / aspectRatio;
    // nearZ and farZ must differ. With 1 and 3, range is 1.5 and the offset -1.5: depth 1 gives 0
    // / 1 = 0, depth 3 gives 3 / 3 = 1.
    const float range = farZ / (farZ - nearZ);
    float4x4 p;
    p.m[0][0] = width;
    p.m[1][1] = height;
    p.m[2][2] = range;
    p.m[2][3] = 1.0f;
    p.m[3][2] = -range * nearZ;
    // The default matrix is the identity, so this 1 must be cleared or w would be z + 1.
    p.m[3][3] = 0.0f;
    return p;
}

float3 transformPoint(float3 p, const float4x4& m) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

float3 transformDirection(float3 v, const float4x4& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

} // namespace Vantor
