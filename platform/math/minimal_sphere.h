#pragma once

#include "platform/math/types.h"

#include <cstddef>

namespace Vantor {

struct SphereFit {
    float3 centre;
    float radius = 0.0f;
};

// The smallest sphere that encloses count points read every stride bytes from points
// (the first float3 at each position). Every point lies inside the result, which is minimal up
// to rounding. No points give a zero sphere at the origin.
SphereFit minimalEnclosingSphere(const void* points, size_t count, size_t stride);

} // namespace Vantor
