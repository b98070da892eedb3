// The cascades' splits and filter sizes, and the slices of the camera range they give.

#include "renderer/cascades.h"

#include "cameras/base_camera.h"
#include "graphics/graphics_device.h"
#include "renderer/light_space.h"
#include "simulation/math_functions.h"
#include "support/device_application.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace Vantor::Testing {
namespace {

class CascadesTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no cascades are built on a
    // device that did not start.
    void SetUp() override { ASSERT_TRUE(application.start()); }

    // Small maps: only the bookkeeping is under test.
    Cascades cascades(std::vector<float> splits, std::vector<uint32_t> filters = {}) {
        return Cascades(application.device, 16, splits, filters);
    }

    // The cascades are locals of the test bodies and are destroyed before this member, so the
    // device outlives the maps made from it.
    DeviceTestApplication application;
};

TEST_F(CascadesTest, SplitsAreKeptSortedAndClampedAndEndAtTheFarPlane) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> seventeen;
    for (int i = 1; i <= 17; ++i)
        seventeen.push_back(float(i) / 20.0f);
    // The splits run from 0.05 to 0.85. The first sixteen end at 0.80, which is then replaced by 1
    // because the last cascade has to reach the far plane.
    std::vector<float> sixteen(seventeen.begin(), seventeen.begin() + 16);
    sixteen.back() = 1.0f;
    struct Case {
        const char* name;
        std::vector<float> given;
        std::vector<float> kept;
    };
    // The count stays as given between 1 and 16: a short last split is moved to 1 and no extra one
    // is appended, so {0.1, 0.4} remains two cascades. A NaN cannot be ordered, so it counts as 1
    // and sorts to the end.
    const Case cases[] = {
        {"the engine's seven",
         {0.015f, 0.03f, 0.08f, 0.15f, 0.3f, 0.5f, 1.0f},
         {0.015f, 0.03f, 0.08f, 0.15f, 0.3f, 0.5f, 1.0f}},
        {"17 keep the first 16, the last set to 1", seventeen, sixteen},
        {"none give one cascade over the whole range", {}, {1.0f}},
        {"a last split short of 1 is moved to 1", {0.1f, 0.4f}, {0.1f, 1.0f}},
        {"unsorted are sorted", {0.5f, 0.1f, 1.0f}, {0.1f, 0.5f, 1.0f}},
        {"out of range are clamped", {-0.2f, 0.3f, 7.0f}, {0.0f, 0.3f, 1.0f}},
        {"not a number ends the range", {0.2f, nan, 0.6f}, {0.2f, 0.6f, 1.0f}},
    };
    for (const Case& c : cases) {
        Cascades under = cascades(c.given);
        EXPECT_EQ(under.splitPercentages, c.kept) << c.name;
        EXPECT_EQ(under.cascadeCount, c.kept.size()) << c.name;
        // Each cascade has its own slice in the map array, so the slice count must follow the
        // splits.
        EXPECT_EQ(under.cascadeMaps.sliceCount, c.kept.size()) << c.name;
        EXPECT_TRUE(under.hasMaps()) << c.name;
    }
}

TEST_F(CascadesTest, FilterSizesFillTheCascadesInOrderAndTheRestTakeOne) {
    Cascades under = cascades({0.015f, 0.03f, 0.08f, 0.15f, 0.3f, 0.5f, 1.0f}, {7, 5});
    EXPECT_EQ(under.filterSizes, (std::vector<uint32_t>{7, 5, 1, 1, 1, 1, 1}));
    // Nine sizes for seven cascades: the two 9s at the end are dropped.
    under.setFilterSizes(std::vector<uint32_t>{7, 5, 3, 3, 3, 1, 1, 9, 9});
    EXPECT_EQ(under.filterSizes, (std::vector<uint32_t>{7, 5, 3, 3, 3, 1, 1}));
    under.setSplits(std::vector<float>{0.5f, 1.0f});
    EXPECT_EQ(under.filterSizes, (std::vector<uint32_t>{7, 5})) << "re-applied to the new count";
}

TEST_F(CascadesTest, EachCascadeStartsWhereThePreviousEnds) {
    Cascades under = cascades({0.015f, 0.03f, 0.08f, 0.15f, 0.3f, 0.5f, 1.0f});
    const float nearZ = 0.1f, farZ = 1000.0f;
    // The first cascade has no predecessor and starts at the camera's near plane.
    EXPECT_FLOAT_EQ(under.cascadeNear(0, nearZ, farZ), 0.1f);
    EXPECT_FLOAT_EQ(under.cascadeFar(0, farZ), 15.0f);
    // Splits are fractions of the far distance alone: 0.08 * 1000 = 80. Interpolating from the
    // near plane would give 0.1 + 0.08 * 999.9, about 80.09, and fail here.
    EXPECT_FLOAT_EQ(under.cascadeNear(3, nearZ, farZ), 80.0f);
    EXPECT_FLOAT_EQ(under.cascadeFar(3, farZ), 150.0f);
    EXPECT_FLOAT_EQ(under.cascadeFar(6, farZ), 1000.0f);
    under.contiguous = false;
    // Without contiguous, each cascade reaches back to the near plane and overlaps those before
    // it.
    EXPECT_FLOAT_EQ(under.cascadeNear(3, nearZ, farZ), 0.1f);
}

TEST_F(CascadesTest, OnlyCascadesOverlappingTheGeometrysDepthsAreRead) {
    // Cascades of a 1000 m view end at 15, 30, 80, 150, 300, 500 and 1000 m.
    Cascades under = cascades({0.015f, 0.03f, 0.08f, 0.15f, 0.3f, 0.5f, 1.0f});
    const float infinity = std::numeric_limits<float>::infinity();
    // The 1 % margin widens a cascade at both ends. The fourth starts at 80, so geometry reaching
    // 79.2 or farther reads it: 79.5 does, 79 does not. The second ends at 30, so geometry
    // starting up to 30.3 still reads it: 30.2 does, 31 does not. A nearest depth of infinity with
    // a farthest of 0 is an empty range and must select nothing.
    const struct {
        float nearest, farthest;
        std::vector<uint32_t> read;
    } cases[] = {
        {0.0f, infinity, {0, 1, 2, 3, 4, 5, 6}},
        {0.0f, 0.0f, {0}},
        {0.0f, 100.0f, {0, 1, 2, 3}},
        {0.0f, 79.5f, {0, 1, 2, 3}}, // within 1 % of where the fourth starts
        {0.0f, 79.0f, {0, 1, 2}},
        {40.0f, 100.0f, {2, 3}},
        {30.2f, 100.0f, {1, 2, 3}}, // within 1 % of where the second ends
        {31.0f, 100.0f, {2, 3}},
        {29.0f, 100.0f, {1, 2, 3}},
        {600.0f, 900.0f, {6}},
        {infinity, 0.0f, {}}, // no geometry
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> read;
        for (uint32_t i = 0; i < under.cascadeCount; ++i)
            if (under.isRead(i, 1000.0f, c.nearest, c.farthest))
                read.push_back(i);
        EXPECT_EQ(read, c.read) << c.nearest << " to " << c.farthest;
    }
}

TEST(CascadeProjection, CoversItsSliceOfTheCameraFrustumInASquare) {
    BaseCamera camera;
    camera.setProjection(0.8f, 800.0f, 600.0f, 0.1f, 1000.0f);
    camera.lookAt({5, 3, -2}, {6, 2, 8}, {0, 1, 0});
    camera.update();
    const Matrix4x4 lightView = lightLookTo({0, 0, 0}, normalize3({1, -2, 0.5f}));
    // The right-hand matrix applies first: from camera space to the world, then into the light's
    // view.
    const Matrix4x4 cameraToLight = multiply4x4(lightView, camera.inverseView);
    const LightBox box = cascadeBox(camera, cameraToLight, 30.0f, 80.0f, 100.0f, 2048);
    const Matrix4x4 projection = box.projection();
    const Matrix4x4 cameraToClip = multiply4x4(projection, cameraToLight);
    // Half the vertical angle of 0.8. At depth z the frustum is z * t high on each side of the
    // axis and aspect times that wide, so at 80 about 33.8 by 45.1.
    const float t = std::tan(0.4f);
    // The slice is convex, so if its eight corners, four at each end, lie in the box, everything
    // between them does too.
    for (const float z : {30.0f, 80.0f}) {
        for (const float sx : {-1.0f, 1.0f}) {
            for (const float sy : {-1.0f, 1.0f}) {
                const float4 clip = transformHomogeneous(
                    cameraToClip, {sx * z * t * camera.aspect, sy * z * t, z, 1});
                // The coordinates are compared without dividing by w, which suits a box projection
                // that leaves w at 1.
                EXPECT_LE(std::abs(clip.x), 1.0f);
                EXPECT_LE(std::abs(clip.y), 1.0f);
                EXPECT_GE(clip.z, 0.0f);
                // The small slack allows for rounding at the far side of the 0 to 1 depth range.
                EXPECT_LE(clip.z, 1.0f + 1e-5f);
            }
        }
    }
    // Equal x and y scales mean that the box is as wide as it is high.
    EXPECT_NEAR(projection.m[0][0], projection.m[1][1], 1e-6f) << "a square";
}

} // namespace
} // namespace Vantor::Testing
