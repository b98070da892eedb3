// The reflection mode a setting selects and the viewports of the reflection pyramids' levels.

#include "effects/full_screen_pass.h"
#include "renderer/light_pass.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace Vantor {
namespace {

// Checks two plain functions that need no device: one turns a setting into a reflection mode, the
// other lists a viewport per mip level. A setting of -1 becomes 4294967295 when cast to unsigned,
// so it counts as above two and gives ConeTraced.
TEST(ReflectionMode, SettingReadAsUnsignedAndAboveTwoSelectsTheLinearVariant) {
    const std::pair<int32_t, ReflectionMode> cases[] = {
        {-1, ReflectionMode::ConeTraced},       {0, ReflectionMode::None},
        {1, ReflectionMode::HierarchicalDepth}, {2, ReflectionMode::ConeTraced},
        {3, ReflectionMode::ConeTraced},        {7, ReflectionMode::ConeTraced},
    };
    for (const auto& [setting, mode] : cases)
        EXPECT_EQ(reflectionModeFor(static_cast<uint32_t>(setting)), mode) << setting;
}

using Sizes = std::vector<std::pair<float, float>>;

// Checks the parts all levels share, origin and depth range, and returns the sizes for comparison.
// It uses EXPECT because ASSERT cannot be used in a function that returns a value.
Sizes sizesOf(const std::vector<D3D11_VIEWPORT>& viewports) {
    Sizes sizes;
    for (const D3D11_VIEWPORT& v : viewports) {
        EXPECT_EQ(v.TopLeftX, 0.0f);
        EXPECT_EQ(v.TopLeftY, 0.0f);
        EXPECT_EQ(v.MinDepth, 0.0f);
        EXPECT_EQ(v.MaxDepth, 1.0f);
        sizes.emplace_back(v.Width, v.Height);
    }
    return sizes;
}

TEST(ReflectionPyramids, OneViewportPerLevelHalvingDownToOneByOne) {
    struct Case {
        uint32_t width, height;
        Sizes levels;
    };
    // Each side is halved rounding down and held at 1, until both are 1: 135 gives 67, then 33; 3
    // x 7 gives 1 x 3, then 1 x 1.
    const Case cases[] = {
        {1920,
         1080,
         {{1920, 1080},
          {960, 540},
          {480, 270},
          {240, 135},
          {120, 67},
          {60, 33},
          {30, 16},
          {15, 8},
          {7, 4},
          {3, 2},
          {1, 1}}},
        {75, 33, {{75, 33}, {37, 16}, {18, 8}, {9, 4}, {4, 2}, {2, 1}, {1, 1}}},
        {3, 7, {{3, 7}, {1, 3}, {1, 1}}},
        {1, 1, {{1, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sizesOf(mipViewports(c.width, c.height)), c.levels) << c.width << "x" << c.height;
}

} // namespace
} // namespace Vantor
