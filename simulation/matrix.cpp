/*
 * Multiplies, adds, transposes and builds the engine's row-stored matrices, and converts them to
 * and from the platform layer's row-vector form. That conversion is a transpose, so a translation
 * in the fourth column ends up in the fourth row.
 */
#include "simulation/matrix.h"

#include "platform/math/matrix_functions.h"

#include <cstring>

namespace Vantor {

Matrix3x3 operator*(const Matrix3x3& a, const Matrix3x3& b) {
    Matrix3x3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

Matrix3x3 operator+(const Matrix3x3& a, const Matrix3x3& b) {
    Matrix3x3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][j] + b.m[i][j];
    return r;
}

Matrix3x3 transpose(const Matrix3x3& a) {
    Matrix3x3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[j][i];
    return r;
}

Matrix3x3 skew(float3 r) {
    return {{{0, -r.z, r.y}, {r.z, 0, -r.x}, {-r.y, r.x, 0}}};
}

Matrix3x3 fromColumns(float3 a, float3 b, float3 c) {
    return {{{a.x, b.x, c.x}, {a.y, b.y, c.y}, {a.z, b.z, c.z}}};
}

Matrix3x4 operator*(const Matrix3x4& a, const Matrix3x4& b) {
    Matrix3x4 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
        // The implicit fourth row of b is (0, 0, 0, 1), so a's translation is added to the last
        // column only. For shifts along x of 1 in a and 2 in b, the loop leaves 2 and this makes
        // it 3.
        r.m[i][3] += a.m[i][3];
    }
    return r;
}

float4x4 toRowVectorForm(const Matrix4x4& a) {
    float4x4 same;
    std::memcpy(same.m, a.m, sizeof(same.m));
    return transpose(same);
}

float4x4 toRowVectorForm(const Matrix3x4& a) {
    // The loops fill three columns; the fourth keeps its constructed value, which has to be (0, 0,
    // 0, 1) for an affine transform.
    float4x4 t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            t.m[r][c] = a.m[c][r];
    return t;
}

Matrix4x4 toMatrix4x4(const Matrix3x4& a) {
    Matrix4x4 result;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            result.m[r][c] = a.m[r][c];
    return result;
}

Matrix4x4 fromRowVectorForm(const float4x4& a) {
    const float4x4 transposed = transpose(a);
    Matrix4x4 t;
    std::memcpy(t.m, transposed.m, sizeof(t.m));
    return t;
}

} // namespace Vantor
