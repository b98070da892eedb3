// The views and projections shadow maps are rendered with.

#include "renderer/light_space.h"

#include "simulation/math_functions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Vantor {
namespace {

// Pushes known points through each matrix and compares where they land, which fixes the
// conventions shadow rendering depends on: left-handed views looking along +z, depth from 0 at the
// near plane to 1 at the far plane, and texture rows growing downwards. This helper and expectNear
// carry most of those checks. It drops w, so it serves for views and orthographic projections; the
// perspective test calls transformHomogeneous itself.
float3 transformed(const Matrix4x4& m, float3 p) {
    const float4 r = transformHomogeneous(m, {p.x, p.y, p.z, 1.0f});
    return {r.x, r.y, r.z};
}

void expectNear(float3 actual, float3 expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

TEST(LightSpace, EachCubeFaceLooksAlongItsAxisWithTheSidewaysAxesOfTheCubeTexture) {
    // A face's view sees the point one unit along its axis straight ahead, its up vector up and
    // its texture's u axis (Direct3D's cube layout, also OpenGL's) to the right.
    struct Face {
        float3 look, up, right;
    };
    const Face faces[6] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, -1}, {1, 0, 0}}, {{0, -1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}},  {{0, 0, -1}, {0, 1, 0}, {-1, 0, 0}},
    };
    // Away from the origin, so that a missing or wrongly rotated translation shows up.
    const float3 position{3, -2, 5};
    for (uint32_t i = 0; i < 6; ++i) {
        const Matrix4x4 view = cubeFaceView(position, i);
        const std::string face = "face " + std::to_string(i);
        expectNear(transformed(view, position), {0, 0, 0}, face + ": the light at the origin");
        expectNear(transformed(view, position + faces[i].look), {0, 0, 1}, face + ": ahead");
        expectNear(transformed(view, position + faces[i].up), {0, 1, 0}, face + ": up");
        expectNear(transformed(view, position + faces[i].right), {1, 0, 0}, face + ": right");
    }
}

TEST(LightSpace, CubeFaceProjectionKeepsItsEdgesInsideTheFace) {
    const Matrix4x4 projection = cubeFaceProjection(1.0f, 40.0f);
    // This point lies exactly on the 90 degree edge. It must land just short of 1, which means the
    // field of view is slightly wider than 90 degrees, but by less than one part in ten thousand.
    const float4 corner = transformHomogeneous(projection, {10, 10, 10, 1});
    EXPECT_LT(corner.x, 1.0f);
    EXPECT_GT(corner.x, 0.9999f);
    EXPECT_NEAR(transformHomogeneous(projection, {0, 0, 1, 1}).z, 0.0f, 1e-6f);
    EXPECT_NEAR(transformHomogeneous(projection, {0, 0, 40, 1}).z, 1.0f, 1e-6f);
}

TEST(LightSpace, LightLookingStraightUpOrDownStillHasAnOrthonormalView) {
    // The first two directions are parallel to the usual up vector, whose cross product with them
    // is zero; normalising that would fill the view with NaN. The third is an ordinary slanted one
    // for comparison.
    for (const float3 direction : {float3{0, -1, 0}, float3{0, 1, 0}, normalize3({1, -1, 0})}) {
        const Matrix4x4 view = lightLookTo({0, 10, 0}, direction);
        for (int r = 0; r < 3; ++r) {
            // The first three columns of a row are one axis of the view, the fourth is the
            // translation.
            const float3 row{view.m[r][0], view.m[r][1], view.m[r][2]};
            EXPECT_NEAR(length(row), 1.0f, 1e-5f) << "row " << r;
            EXPECT_TRUE(std::isfinite(view.m[r][3]));
        }
        const float3 ahead = transformed(view, float3{0, 10, 0} + direction);
        EXPECT_NEAR(ahead.z, 1.0f, 1e-4f) << "looks along its direction";
    }
}

TEST(LightSpace, OrthographicProjectionMapsItsBoxOntoClipSpace) {
    // The arguments are left, right, bottom, top, near and far, as the two opposite corners below
    // show.
    const Matrix4x4 projection = orthographicProjection(-2, 6, -1, 3, 5, 25);
    expectNear(transformed(projection, {-2, -1, 5}), {-1, -1, 0}, "near corner");
    expectNear(transformed(projection, {6, 3, 25}), {1, 1, 1}, "far corner");
    // The right-hand matrix is applied first. The point becomes (-1, 1, 0.5) in clip space and
    // then (0, 0, 0.5): y is flipped, while depth is kept.
    const Matrix4x4 toTexture = multiply4x4(clipToTexture(), projection);
    expectNear(transformed(toTexture, {-2, 3, 15}), {0, 0, 0.5f}, "top left is texel row 0");
}

} // namespace
} // namespace Vantor
