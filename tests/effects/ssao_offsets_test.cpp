// The occlusion kernel: its fixed directions and order, and lengths within [0.25, 1] whatever
// the C runtime generator draws.

#include "effects/ssao.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace Vantor::Testing {
namespace {

// Leaves out w, which the kernel keeps at zero and the test checks on its own.
float lengthOf(float4 v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

TEST(SSAOOffsets, FourteenVectorsInTheFixedOrderWithLengthsFromAQuarterToOne) {
    // Cube corners, then face centres.
    const float3 expectedDirections[] = {
        {1, 1, 1},  {-1, -1, -1}, {-1, 1, 1}, {1, -1, -1}, {1, 1, -1}, {-1, -1, 1}, {-1, 1, -1},
        {1, -1, 1}, {-1, 0, 0},   {1, 0, 0},  {0, -1, 0},  {0, 1, 0},  {0, 0, -1},  {0, 0, 1},
    };
    float shortest = 1.0f, longest = 0.0f;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        // Seeding before each build lets a failure be repeated from the seed it prints. The 200
        // seeds give 2800 lengths, enough to judge the spread at the end.
        std::srand(seed);
        const std::array<float4, ssaoOffsetCount> vectors = buildSSAOOffsetVectors();
        ASSERT_EQ(vectors.size(), 14u);
        for (size_t i = 0; i < vectors.size(); ++i) {
            const float4 v = vectors[i];
            const float3 d = expectedDirections[i];
            const float length = lengthOf(v);
            ASSERT_GE(length, 0.25f) << "seed " << seed << ", vector " << i;
            ASSERT_LE(length, 1.0f) << "seed " << seed << ", vector " << i;
            const float directionLength = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // Dividing by both lengths cancels the drawn length and the sqrt(3) of a corner
            // direction, leaving direction alone. A vector swapped with its opposite would give
            // -1. The length check above has already ruled out division by zero.
            const float cosine = (v.x * d.x + v.y * d.y + v.z * d.z) / (length * directionLength);
            ASSERT_NEAR(cosine, 1.0f, 1e-6f) << "seed " << seed << ", vector " << i;
            ASSERT_EQ(v.w, 0.0f);
            shortest = std::min(shortest, length);
            longest = std::max(longest, length);
        }
    }
    // The draws spread over the whole range rather than piling up at one end.
    EXPECT_LT(shortest, 0.3f);
    EXPECT_GT(longest, 0.95f);
}

TEST(SSAOOffsets, TheSameSeedGivesTheSameKernelAndTheDrawsStayWithinFifteenBits) {
    std::srand(7);
    const auto first = buildSSAOOffsetVectors();
    // Rewinds the generator; without this the second kernel would continue the sequence and
    // differ.
    std::srand(7);
    const auto second = buildSSAOOffsetVectors();
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].x, second[i].x);
        EXPECT_EQ(first[i].y, second[i].y);
        EXPECT_EQ(first[i].z, second[i].z);
    }
    // Fifteen bits hold 0 to 32767. Some C runtimes have a larger RAND_MAX, so a raw rand() result
    // could fail here.
    for (int i = 0; i < 10000; ++i) {
        const int32_t draw = drawRandom15();
        ASSERT_GE(draw, 0);
        ASSERT_LE(draw, 32767);
    }
}

} // namespace
} // namespace Vantor::Testing
