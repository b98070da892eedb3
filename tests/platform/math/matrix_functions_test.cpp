/*
 * Checks matrix functions through results that can be worked by hand: a product with the inverse,
 * a determinant, the perspective depth range and the place of the translation. Points are row
 * vectors multiplied from the left, and a default float4x4 is the identity.
 */
#include "platform/math/matrix_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace Vantor {
namespace {

TEST(PlatformMatrixTest, InverseTimesMatrixIsIdentityAndReportsTheDeterminant) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    for (int trial = 0; trial < 20; ++trial) {
        float4x4 m;
        for (auto& row : m.m)
            for (float& e : row)
                e = value(random);
        float determinant = 0.0f;
        const float4x4 product = multiply(m, XMMatrixInverse(&determinant, m));
        // Rounding errors grow as the determinant nears zero, so such matrices are skipped.
        if (std::abs(determinant) < 0.5f)
            continue;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-4f);
    }
    float4x4 scaled;
    scaled.m[0][0] = 2.0f;
    scaled.m[1][1] = 3.0f;
    float determinant = 0.0f;
    // The untouched diagonal entries are 1, so the determinant is 2 * 3 = 6.
    XMMatrixInverse(&determinant, scaled);
    EXPECT_FLOAT_EQ(determinant, 6.0f);
}

TEST(PlatformMatrixTest, SingularInverseIsNotFinite) {
    float4x4 singular;
    // This zeroes a whole row, so the determinant is 0.
    singular.m[2][2] = 0.0f;
    const float4x4 inverse = XMMatrixInverse(nullptr, singular);
    EXPECT_FALSE(std::isfinite(inverse.m[2][2]));
}

TEST(PlatformMatrixTest, PerspectiveMapsNearToZeroAndFarToOneInRowVectorForm) {
    const float4x4 p = XMMatrixPerspectiveFovLH(std::numbers::pi_v<float> / 2.0f, 2.0f, 1.0f, 9.0f);
    // Projects (0, 0, z, 1). At z = 9, zc is 9 * 1.125 - 1.125 = 9 and w is 9, giving 1.
    auto clipDepth = [&](float z) {
        const float zc = z * p.m[2][2] + p.m[3][2];
        const float w = z * p.m[2][3] + p.m[3][3];
        return zc / w;
    };
    EXPECT_NEAR(clipDepth(1.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(clipDepth(9.0f), 1.0f, 1e-6f);
    // tan(pi/4) = 1: the vertical scale is 1 and the horizontal one 1 / aspect.
    EXPECT_NEAR(p.m[1][1], 1.0f, 1e-6f);
    EXPECT_NEAR(p.m[0][0], 0.5f, 1e-6f);
}

TEST(PlatformMatrixTest, RowVectorPointsTakeTheTranslationFromTheFourthRow) {
    float4x4 m;
    m.m[3][0] = 5.0f;
    m.m[0][1] = 1.0f; // x feeds y
    const float3 p = transformPoint({1, 2, 3}, m);
    EXPECT_FLOAT_EQ(p.x, 6.0f);
    EXPECT_FLOAT_EQ(p.y, 3.0f);
    // Directions ignore the fourth row, so x stays 1.
    const float3 d = transformDirection({1, 2, 3}, m);
    EXPECT_FLOAT_EQ(d.x, 1.0f);
    EXPECT_FLOAT_EQ(transpose(m).m[0][3], 5.0f);
}

} // namespace
} // namespace Vantor
