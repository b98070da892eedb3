#pragma once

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

} // namespace Vantor
