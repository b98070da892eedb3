#pragma once

#include "platform/math/types.h"

#include <cstdint>
#include <vector>

namespace Vantor {

// An axis-aligned box around a collider, in world space.
struct ColliderBounds {
    float3 lower;
    float3 upper;
};

// Two colliders by their index in the list handed to the broad phase, first < second.
struct ColliderPair {
    uint32_t first;
    uint32_t second;

    bool operator==(const ColliderPair&) const = default;
};

// Sweep and prune along one axis: sorts the bounds by their lower end on the axis along which
// the colliders spread furthest, then walks that order, pairing each collider with those that
// start before it ends. Only pairs with at least one flagged collider are kept (the caller flags
// the colliders of bodies that can move). The pairs come out sorted by (first, second), the order
// in which all-pairs testing meets them.
class BroadPhase {
public:
    // bounds[i] and flagged[i] describe collider i.
    void findPairs(const std::vector<ColliderBounds>& bounds, const std::vector<uint8_t>& flagged,
                   std::vector<ColliderPair>& pairs);

private:
    std::vector<uint32_t> order; // kept between frames: a frame allocates nothing once grown
};

} // namespace Vantor
