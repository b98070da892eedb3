/*
 * Compares two vectors one component at a time with a single absolute tolerance, so a failure
 * names the component that differs.
 */
#pragma once

#include "platform/math/types.h"

#include <gtest/gtest.h>

namespace Vantor::Testing {

inline void expectNear(float3 actual, float3 expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

} // namespace Vantor::Testing
