// The screen rectangles light passes are scissored to.

#include "renderer/light_bounds.h"

#include "renderer/light_space.h"
#include "simulation/math_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace Vantor {
namespace {

// Checks the two steps from a light to its scissor rectangle: lightReach gives the sphere a light
// can affect, or nothing if it has no limit, and screenRectOf projects such a sphere to pixels.
// Rectangles of several lights are then joined with unite. The tests share one 800 by 600 view
// with a 45 degree field of view. A rectangle may be larger than needed but must not cut off a lit
// pixel, so random points are tested as well as fixed cases.
constexpr float nearZ = 0.1f;
const D3D11_VIEWPORT viewport{0, 0, 800, 600, 0, 1};
const Matrix4x4 projection =
    perspectiveProjection(std::numbers::pi_v<float> / 4, 800.0f / 600.0f, nearZ, 1000.0f);

LightRecord viewLight(int32_t type, float3 position, float range, float3 direction = {0, 0, 1},
                      float outerAngle = 0.0f) {
    LightRecord light;
    light.lightType = type;
    light.position = position;
    light.range = range;
    light.direction = direction;
    light.outerAngle = outerAngle;
    return light;
}

// All four edges count as inside, so a point that projects exactly onto the right or bottom edge
// passes.
bool inside(const D3D11_RECT& rect, float x, float y) {
    return x >= float(rect.left) && x <= float(rect.right) && y >= float(rect.top) &&
           y <= float(rect.bottom);
}

TEST(LightBounds, ReachOfEachLightKind) {
    // A directional light has no position to bound, so there is no sphere even though a range is
    // set.
    EXPECT_FALSE(lightReach(viewLight(LightType::Directional, {}, 5)));
    const std::optional<BoundingSphere> point =
        lightReach(viewLight(LightType::Point, {1, 2, 3}, 5));
    ASSERT_TRUE(point);
    EXPECT_EQ(point->radius, 5);
    EXPECT_EQ(point->centre.z, 3);

    struct Case {
        // The whole cone angle; the expected values use half of it. For 60 degrees that is 10 / (2
        // cos 30) = 5.77 for both radius and centre, and for 144 degrees the radius is 10 sin 72 =
        // 9.51 with the centre at 10 cos 72 = 3.09.
        float fullAngle;
        float expectedRadius;
        float expectedCentreZ;
    };
    // A spot light at the origin shining along +z with range 10.
    const Case cases[] = {
        {std::numbers::pi_v<float> / 3, 10 / (2 * std::cos(std::numbers::pi_v<float> / 6)),
         10 / (2 * std::cos(std::numbers::pi_v<float> / 6))}, // narrow: through apex and rim
        {std::numbers::pi_v<float> / 2, 10 / (2 * std::cos(std::numbers::pi_v<float> / 4)),
         10 / (2 * std::cos(std::numbers::pi_v<float> / 4))}, // 45 degrees: both rules agree
        {std::numbers::pi_v<float> * 0.8f, 10 * std::sin(std::numbers::pi_v<float> * 0.4f),
         10 * std::cos(std::numbers::pi_v<float> * 0.4f)}, // wide: the rim's great circle
        {std::numbers::pi_v<float> * 1.5f, 10, 0},         // past a half space: the whole range
    };
    for (const Case& c : cases) {
        // The direction has length 2 on purpose: the centre must not move twice as far along it.
        const std::optional<BoundingSphere> spot =
            lightReach(viewLight(LightType::Spot, {}, 10, {0, 0, 2}, c.fullAngle));
        ASSERT_TRUE(spot);
        EXPECT_NEAR(spot->radius, c.expectedRadius, 1e-4f) << c.fullAngle;
        EXPECT_NEAR(spot->centre.z, c.expectedCentreZ, 1e-4f) << c.fullAngle;
        // A sphere around the light with its range as radius would always do, so a larger one
        // would be a loss.
        EXPECT_LE(spot->radius, 10.0001f);
    }
}

TEST(LightBounds, EveryPointOfTheSphereProjectsInsideItsRectangle) {
    // The fixed seed repeats the same spheres on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int sphereIndex = 0; sphereIndex < 200; ++sphereIndex) {
        // Centres lie 2 to 82 ahead and radii go up to 12, so some spheres reach the near plane
        // and some lie beside the view.
        const BoundingSphere sphere{
            {unit(random) * 30, unit(random) * 20, 2 + (unit(random) + 1) * 40},
            (unit(random) + 1) * 6};
        const D3D11_RECT rect = screenRectOf(sphere, projection, nearZ, viewport);
        if (isEmpty(rect))
            continue;
        for (int i = 0; i < 400; ++i) {
            const float3 direction = normalize3({unit(random), unit(random), unit(random)});
            const float3 p = sphere.centre + direction * sphere.radius;
            const float4 clip = transformHomogeneous(projection, {p.x, p.y, p.z, 1});
            // Points before the near plane or outside the clip range have no pixel, so the
            // rectangle need not hold them.
            if (p.z <= nearZ || std::abs(clip.x) > 1 || std::abs(clip.y) > 1)
                continue;
            // Clip x from -1 to 1 becomes 0 to 800; y is flipped, so that clip 1 is row 0.
            const float x = (clip.x * 0.5f + 0.5f) * 800, y = (0.5f - clip.y * 0.5f) * 600;
            ASSERT_TRUE(inside(rect, x, y))
                << "sphere " << sphereIndex << " point " << x << ", " << y;
        }
    }
}

TEST(LightBounds, RectanglesOfSpheresInFrontAcrossAndOutsideTheView) {
    const auto rectOf = [](float3 centre, float radius) {
        return screenRectOf({centre, radius}, projection, nearZ, viewport);
    };
    const D3D11_RECT whole{0, 0, 800, 600};
    const auto same = [](const D3D11_RECT& a, const D3D11_RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    // Straight ahead: centred and small.
    const D3D11_RECT ahead = rectOf({0, 0, 50}, 1);
    EXPECT_NEAR((ahead.left + ahead.right) / 2.0, 400, 1);
    EXPECT_NEAR((ahead.top + ahead.bottom) / 2.0, 300, 1);
    // One unit at distance 50 is about 14.5 pixels, so the rectangle is about 29 pixels square,
    // well below this limit of 4800.
    EXPECT_LT(area(ahead), 800 * 600 / 100);
    // Above the centre: rows near the top (pixel rows grow downwards).
    EXPECT_LT(rectOf({0, 15, 50}, 1).bottom, 300);
    // Reaching the near plane or holding the camera: the whole view.
    EXPECT_TRUE(same(rectOf({0, 0, 0}, 5), whole));
    // The sphere spans z from 0 to 4 and so crosses the near plane at 0.1, where its outline has
    // no finite projection to rely on.
    EXPECT_TRUE(same(rectOf({3, 0, 2}, 2), whole));
    // Behind the camera or wholly beside the view: nothing.
    EXPECT_TRUE(isEmpty(rectOf({0, 0, -20}, 5)));
    EXPECT_TRUE(isEmpty(rectOf({200, 0, 50}, 5)));
    // Partly beside the view: clipped to it.
    const D3D11_RECT edge = rectOf({26, 0, 50}, 3);
    // The view is about 27.6 wide to each side at this distance and the sphere spans 23 to 29, so
    // just its right part is cut off.
    EXPECT_EQ(edge.right, 800);
    EXPECT_GT(edge.left, 600);
    // A viewport with an offset moves the rectangle with it.
    const D3D11_RECT offset =
        screenRectOf({{0, 0, 50}, 1}, projection, nearZ, {100, 50, 800, 600, 0, 1});
    EXPECT_EQ(offset.left, ahead.left + 100);
    EXPECT_EQ(offset.top, ahead.top + 50);
}

TEST(LightBounds, UnionHoldsBothAndIgnoresEmptyRectangles) {
    const D3D11_RECT a{10, 20, 30, 40}, b{25, 5, 60, 35}, empty{};
    const D3D11_RECT both = unite(a, b);
    EXPECT_EQ(both.left, 10);
    EXPECT_EQ(both.top, 5);
    EXPECT_EQ(both.right, 60);
    EXPECT_EQ(both.bottom, 40);
    // The empty rectangle is all zeros; taking plain minimums would pull the left edge to 0.
    EXPECT_EQ(unite(empty, a).left, 10);
    EXPECT_EQ(unite(a, empty).bottom, 40);
}

} // namespace
} // namespace Vantor
