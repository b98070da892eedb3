/*
 * Reduces a list of boxes to the pairs that overlap, using one sorted sweep instead of testing all
 * against all. The sweep axis is picked anew on each call from the box centres, and the other two
 * axes are compared just for boxes that overlap on it. bounds and flagged must have the same
 * length.
 */
#include "simulation/broad_phase.h"

#include <algorithm>

namespace Vantor {
namespace {

float component(float3 v, int k) {
    return k == 0 ? v.x : (k == 1 ? v.y : v.z);
}

// The axis along which the centres of the bounds spread furthest.
int widestSpreadAxis(const std::vector<ColliderBounds>& bounds) {
    double sum[3] = {}, sumOfSquares[3] = {};
    for (const ColliderBounds& b : bounds)
        for (int k = 0; k < 3; ++k) {
            const double centre = 0.5 * (component(b.lower, k) + component(b.upper, k));
            sum[k] += centre;
            sumOfSquares[k] += centre * centre;
        }
    const double n = static_cast<double>(bounds.size());
    int widest = 0;
    double widestVariance = -1.0;
    for (int k = 0; k < 3; ++k) {
        // This is the variance times n, and the common factor does not change which axis wins.
        // Centres 0, 2 and 4 give 20 - 36 / 3 = 8. On a tie the lower axis stays.
        const double variance = sumOfSquares[k] - sum[k] * sum[k] / n;
        if (variance > widestVariance) {
            widestVariance = variance;
            widest = k;
        }
    }
    return widest;
}

// Boxes that merely touch count as overlapping.
bool overlapOn(const ColliderBounds& a, const ColliderBounds& b, int k) {
    return component(a.lower, k) <= component(b.upper, k) &&
           component(b.lower, k) <= component(a.upper, k);
}

} // namespace

void BroadPhase::findPairs(const std::vector<ColliderBounds>& bounds,
                           const std::vector<uint8_t>& flagged, std::vector<ColliderPair>& pairs) {
    pairs.clear();
    if (bounds.empty())
        return;
    const int axis = widestSpreadAxis(bounds);
    const int other1 = (axis + 1) % 3, other2 = (axis + 2) % 3;
    order.resize(bounds.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        return component(bounds[x].lower, axis) < component(bounds[y].lower, axis);
    });
    for (size_t n = 0; n < order.size(); ++n) {
        const uint32_t i = order[n];
        const float end = component(bounds[i].upper, axis);
        for (size_t m = n + 1; m < order.size(); ++m) {
            const uint32_t j = order[m];
            // The order is sorted by lower end, so the boxes after this one start beyond end as
            // well.
            if (component(bounds[j].lower, axis) > end)
                break;
            // Starting m at n + 1 meets a pair once, in sweep order; min and max restore first <
            // second.
            if ((flagged[i] || flagged[j]) && overlapOn(bounds[i], bounds[j], other1) &&
                overlapOn(bounds[i], bounds[j], other2))
                pairs.push_back({std::min(i, j), std::max(i, j)});
        }
    }
    std::sort(pairs.begin(), pairs.end(), [](const ColliderPair& x, const ColliderPair& y) {
        return x.first < y.first || (x.first == y.first && x.second < y.second);
    });
}

} // namespace Vantor
