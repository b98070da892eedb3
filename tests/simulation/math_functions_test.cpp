/*
 * Checks the vector, matrix and quaternion functions against values worked out by hand and against
 * one another. The cases fix the conventions that other code depends on: matrices multiply column
 * vectors, products apply the right factor first and quaternions store w last. Degenerate input is
 * covered too.
 */
#include "simulation/math_functions.h"

#include "simulation/expect_near.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace Vantor {
namespace {

using Testing::expectNear;

constexpr float pi = std::numbers::pi_v<float>;

TEST(EngineMathTest, NormalizeGuardsZeroAndNaN) {
    expectNear(normalize3({3, 0, 4}), {0.6f, 0, 0.8f});
    expectNear(normalize3({0, 0, 0}), {0, 0, 0});
    expectNear(normalize3({NAN, 1, 0}), {0, 0, 0});
}

TEST(EngineMathTest, HomogeneousTransformDividesByW) {
    const float4 v = transformHomogeneous(Matrix4x4::identity(), {1, 2, 3, 2});
    EXPECT_FLOAT_EQ(v.x, 0.5f);
    EXPECT_FLOAT_EQ(v.y, 1.0f);
    EXPECT_FLOAT_EQ(v.z, 1.5f);
    EXPECT_FLOAT_EQ(v.w, 1.0f);
}

TEST(EngineMathTest, AxisRotationsTurnTheWayTheConventionSays) {
    expectNear(rotationAboutAxis({0, 1, 0}, pi / 2) * float3{0, 0, 1}, {1, 0, 0});
    // A positive angle is right-handed: about y it takes +z to +x, about x it takes +z to -y. A
    // transposed matrix would flip both signs.
    expectNear(rotationAboutAxis({1, 0, 0}, pi / 2) * float3{0, 0, 1}, {0, -1, 0});
    // The quaternion for the same turn about y gives the same matrix.
    const float s = std::sin(pi / 4), c = std::cos(pi / 4);
    const Matrix4x4 q = rotationFromQuaternion({0, s, 0, c});
    const Matrix3x3 a = rotationAboutAxis({0, 1, 0}, pi / 2);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(q.m[r][k], a.m[r][k], 1e-6f);
    EXPECT_FLOAT_EQ(q.m[3][3], 1.0f);
}

TEST(EngineMathTest, InversesUndoTheirMatrices) {
    Matrix4x4 m{{{2, 0, 1, 4}, {0, 3, 0, -2}, {1, 0, 1, 7}, {0, 0, 0, 1}}};
    const Matrix4x4 p = multiply4x4(m, inverse4x4(m));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(p.m[r][c], r == c ? 1.0f : 0.0f, 1e-5f);
    // A B applies B first.
    const Matrix4x4 t{{{1, 0, 0, 5}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const Matrix4x4 s{{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}}};
    // Scaling first gives 1 * 2 + 5 = 7; the other order would give (1 + 5) * 2 = 12.
    EXPECT_FLOAT_EQ(transformHomogeneous(multiply4x4(t, s), {1, 0, 0, 1}).x, 7.0f);

    const Matrix3x3 i3{{{4, 1, 0}, {1, 3, 0}, {0, 0, 2}}};
    const Matrix3x3 q3 = i3 * inverse3x3(i3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(q3.m[r][c], r == c ? 1.0f : 0.0f, 1e-6f);
    // The second row is twice the first, so the determinant is 1 * 4 - 2 * 2 + 3 * 0 = 0. The
    // function reports this only through non-finite elements, so a caller with a possibly singular
    // matrix has to check.
    EXPECT_FALSE(std::isfinite(inverse3x3(Matrix3x3{{{1, 2, 3}, {2, 4, 6}, {0, 0, 1}}}).m[0][0]));
}

TEST(EngineMathTest, QuaternionNormalizeMultiplyAndIntegrate) {
    Quaternion zero{0, 0, 0, 0};
    // The return value is the length before normalizing. A zero quaternion returns 0 and becomes
    // the identity instead of dividing by zero.
    EXPECT_FLOAT_EQ(quaternionNormalize(zero), 0.0f);
    EXPECT_FLOAT_EQ(zero.w, 1.0f);
    EXPECT_FLOAT_EQ(zero.x, 0.0f);
    Quaternion twice{0, 0, 0, 2};
    EXPECT_FLOAT_EQ(quaternionNormalize(twice), 2.0f);
    EXPECT_FLOAT_EQ(twice.w, 1.0f);

    Quaternion i{1, 0, 0, 0};
    // The product overwrites the left operand. Swapped operands would give j i = -k, so the sign
    // of z pins the order.
    quaternionMultiply(i, {0, 1, 0, 0}); // i j = k
    EXPECT_FLOAT_EQ(i.z, 1.0f);
    EXPECT_FLOAT_EQ(i.w, 0.0f);

    // Integrating 0.1 rad/s about z for 1 s from the identity: q + (0, 0, 0.05, 0).
    Quaternion q;
    quaternionIntegrate(q, {0, 0, 0.1f}, 1.0f);
    EXPECT_FLOAT_EQ(q.z, 0.05f);
    // w stays 1, so the step does not renormalize; the squared length is now 1.0025.
    EXPECT_FLOAT_EQ(q.w, 1.0f);
}

} // namespace
} // namespace Vantor
