#pragma once

#include "platform/math/types.h"

// Engine matrices: stored row by row and applied to column vectors, translation in the fourth
// column. A 3 x 4 matrix is an affine transform with the implicit fourth row (0, 0, 0, 1).
namespace Vantor {

struct Matrix3x4 {
    float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

    static Matrix3x4 identity() { return {}; }
    static Matrix3x4 translation(float x, float y, float z) {
        return {{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}}};
    }
};

struct Matrix4x4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static Matrix4x4 identity() { return {}; }
};

struct Matrix3x3 {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    static Matrix3x3 identity() { return {}; }
};

// Quaternion (x, y, z, w) with w the scalar part.
struct Quaternion {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

// M * v.
inline float3 operator*(const Matrix3x3& a, float3 v) {
    return {a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z,
            a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
            a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z};
}

// M^T * v.
inline float3 transposeTimes(const Matrix3x3& a, float3 v) {
    return {a.m[0][0] * v.x + a.m[1][0] * v.y + a.m[2][0] * v.z,
            a.m[0][1] * v.x + a.m[1][1] * v.y + a.m[2][1] * v.z,
            a.m[0][2] * v.x + a.m[1][2] * v.y + a.m[2][2] * v.z};
}

Matrix3x3 operator*(const Matrix3x3& a, const Matrix3x3& b);
Matrix3x3 operator+(const Matrix3x3& a, const Matrix3x3& b);
Matrix3x3 transpose(const Matrix3x3& a);
// The cross-product matrix: skew(r) * v = r x v.
Matrix3x3 skew(float3 r);
// Columns a, b, c.
Matrix3x3 fromColumns(float3 a, float3 b, float3 c);

// The point p carried by an affine transform: M * (p, 1).
inline float3 transformPoint(const Matrix3x4& a, float3 p) {
    return {a.m[0][0] * p.x + a.m[0][1] * p.y + a.m[0][2] * p.z + a.m[0][3],
            a.m[1][0] * p.x + a.m[1][1] * p.y + a.m[1][2] * p.z + a.m[1][3],
            a.m[2][0] * p.x + a.m[2][1] * p.y + a.m[2][2] * p.z + a.m[2][3]};
}
inline float3 column(const Matrix3x4& a, int c) {
    return {a.m[0][c], a.m[1][c], a.m[2][c]};
}
inline float3 translationOf(const Matrix3x4& a) {
    return column(a, 3);
}

// a * b with the implicit fourth rows: b is applied first.
Matrix3x4 operator*(const Matrix3x4& a, const Matrix3x4& b);

// The affine transform as a 4 x 4 matrix, with the fourth row (0, 0, 0, 1).
Matrix4x4 toMatrix4x4(const Matrix3x4& a);

// Conversions to the platform math layer's row-vector form and back.
float4x4 toRowVectorForm(const Matrix4x4& a);
float4x4 toRowVectorForm(const Matrix3x4& a);
Matrix4x4 fromRowVectorForm(const float4x4& a);

} // namespace Vantor
