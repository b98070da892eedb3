/*
 * Puts one tree of floats through a bulk fill, single-value changes and a refill of another size,
 * checking after each which index holds the largest value. The cases pin the tie rule: among equal
 * values the lowest index wins.
 */
#include "simulation/largest_value_tree.h"

#include <gtest/gtest.h>

#include <vector>

namespace Vantor {
namespace {

TEST(LargestValueTreeTest, FindsTheFirstLargestAsValuesRiseAndFall) {
    const std::vector<float> start{0.5f, 2.0f, -1.0f, 2.0f, 0.25f};
    LargestValueTree tree;
    tree.assign(static_cast<uint32_t>(start.size()), [&](uint32_t i) { return start[i]; });
    EXPECT_EQ(tree.largest(), 1u) << "the first of equal values";
    EXPECT_EQ(tree.largestValue(), 2.0f);

    tree.set(1, 0.0f);
    EXPECT_EQ(tree.largest(), 3u) << "the winner falls below the other 2";
    tree.set(4, 3.0f);
    EXPECT_EQ(tree.largest(), 4u) << "a value rises above the winner";
    tree.set(4, -5.0f);
    tree.set(3, -5.0f);
    EXPECT_EQ(tree.largest(), 0u);
    EXPECT_EQ(tree.largestValue(), 0.5f);
    tree.set(2, 0.5f);
    EXPECT_EQ(tree.largest(), 0u) << "a later equal value does not win";

    // Refilling with one value has to drop the five old ones, and a negative value still wins when
    // it stands alone.
    tree.assign(1, [](uint32_t) { return -7.0f; });
    EXPECT_EQ(tree.largest(), 0u);
    EXPECT_EQ(tree.largestValue(), -7.0f);
}

} // namespace
} // namespace Vantor
