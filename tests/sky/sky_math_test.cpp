// The sky's arithmetic on the CPU: the observer's rotation, the altitude layers of the scattering
// tables, the sun's radiance by elevation, the sun's billboard and where it lands on the screen.

#include "simulation/math_functions.h"
#include "sky/atmospheric_scattering.h"
#include "sky/planet_sky.h"

#include "cameras/base_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>

namespace Vantor::Testing {
namespace {

// Drops the fourth element, so a test that reads row 3 this way still has to check m[3][3] on its
// own.
float3 row(const Matrix4x4& m, int i) {
    return {m.m[i][0], m.m[i][1], m.m[i][2]};
}

// Column 3 is the translation, since these matrices act on column vectors; columns 0 to 2 are the
// images of the x, y and z axes.
float3 column(const Matrix4x4& m, int j) {
    return {m.m[0][j], m.m[1][j], m.m[2][j]};
}

std::string text(float3 v) {
    std::ostringstream out;
    out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return out.str();
}

// Uses EXPECT, so one call can report several wrong components, each with the whole vector beside
// it. A tolerance of 0 demands equality, though -0 still passes for +0.
void expectNear(float3 actual, float3 expected, float tolerance, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what << ": " << text(actual);
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what << ": " << text(actual);
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what << ": " << text(actual);
}

void expectNear(float4 actual, float4 expected, float tolerance, const std::string& what) {
    expectNear(float3{actual.x, actual.y, actual.z}, float3{expected.x, expected.y, expected.z},
               tolerance, what);
    EXPECT_NEAR(actual.w, expected.w, tolerance) << what;
}

// ---------------------------------------------------------------------------------------------
// The observer's rotation

TEST(ObserverRotation, StraightUpIsTheIdentityAndStraightDownTheHalfTurnAboutX) {
    // Turns y into -y and z into -z. The comparison below is exact, so the tiny off-diagonal terms
    // are part of the expected result: a matrix with plain zeros there would fail.
    const Matrix4x4 halfTurn{
        {{1, 0, 0, 0}, {0, -1, 8.74e-8f, 0}, {0, -8.74e-8f, -1, 0}, {0, 0, 0, 1}}};
    struct Case {
        float3 up;
        Matrix4x4 expected;
    };
    // The lengths 7, 0.25 and 2 show that up need not be normalised. In the 1e-30 cases the
    // sideways part squares to 1e-60, below the smallest float (about 1.4e-45), so the cross
    // product of y and up has a computed length of zero and cannot be normalised into an axis.
    const Case cases[] = {{{0, 1, 0}, Matrix4x4::identity()},
                          {{0, 7, 0}, Matrix4x4::identity()},
                          {{0, -1, 0}, halfTurn},
                          {{0, -0.25f, 0}, halfTurn},
                          // Along y within float precision: no axis to turn about.
                          {{1e-30f, 1, 0}, Matrix4x4::identity()},
                          {{0, -1, 1e-30f}, halfTurn},
                          {{-1e-30f, -2, 1e-30f}, halfTurn}};
    for (const Case& c : cases) {
        const Matrix4x4 rotation = rotationFromYTo(c.up);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(rotation.m[i][j], c.expected.m[i][j])
                    << "up " << text(c.up) << ", element " << i << ", " << j;
    }
}

TEST(ObserverRotation, TurnsYIntoTheNormalisedUpWithOrthonormalRows) {
    // None of these lies along y, so the turning axis below is well defined. The last one is
    // nearly opposite to y, where the axis comes from a short cross product and rounding weighs
    // most.
    const float3 ups[] = {{0, 1, 0.15f},       {1, 0, 0},    {0, 0, -2},
                          {0.3f, -0.8f, 0.5f}, {-1, -1, -1}, {0.01f, -1, 0}};
    for (const float3 up : ups) {
        const std::string name = "up " + text(up);
        const Matrix4x4 rotation = rotationFromYTo(up);
        expectNear(rotateByRows(rotation, {0, 1, 0}), normalize3(up), 1e-5f, name);
        // Dot products of the rows among themselves must give the identity: 1 for a row with
        // itself, 0 for two different rows.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(dot(row(rotation, i), row(rotation, j)), i == j ? 1.0f : 0.0f, 1e-5f)
                    << name << ", rows " << i << " and " << j;
        // A rotation, not a reflection: the rows form a right-handed basis.
        expectNear(cross(row(rotation, 0), row(rotation, 1)), row(rotation, 2), 1e-5f, name);
        // The turn is about the axis perpendicular to y and up, which stays where it is.
        const float3 axis = normalize3(cross({0, 1, 0}, up));
        // Many rotations take y to up, differing by a spin about up. They pass the checks above;
        // only the one that leaves this axis in place passes here.
        expectNear(rotateByRows(rotation, axis), axis, 1e-5f, name + ", axis");
        expectNear(row(rotation, 3), {}, 0.0f, name + ", bottom row");
        expectNear(column(rotation, 3), {}, 0.0f, name + ", translation");
        EXPECT_EQ(rotation.m[3][3], 1.0f) << name;
    }
}

// Row 0 gives 1 - 2 + 6 = 5, row 1 gives 4 - 5 + 12 = 11 and row 2 gives 7 - 8 + 18 = 17. Using
// columns instead would give 11, 13, 15, and adding the translation would give 15, 22, 29.
TEST(ObserverRotation, RotateByRowsTakesRowDotProductsAndIgnoresTranslation) {
    const Matrix4x4 m{{{1, 2, 3, 10}, {4, 5, 6, 11}, {7, 8, 9, 12}, {13, 14, 15, 16}}};
    const float3 turned = rotateByRows(m, {1, -1, 2});
    EXPECT_EQ(turned.x, 5.0f);
    EXPECT_EQ(turned.y, 11.0f);
    EXPECT_EQ(turned.z, 17.0f);
}

// ---------------------------------------------------------------------------------------------
// Altitude layers of the inscattering table

TEST(AtmosphereLayers, LayersSpanTheAtmosphereEvenlyInHorizonDistance) {
    constexpr double ground = 6360.0, top = 6420.0;
    // Length of the tangent from the top of the atmosphere to the ground: a right triangle with
    // hypotenuse top and one leg ground, so sqrt(6420² - 6360²) = sqrt(766800).
    const double horizon = std::sqrt(top * top - ground * ground); // 875.671
    // Layer 16 of 31 lies 16/31 of the way to the horizon distance from the top.
    const double rho16 = 16.0 / 31.0 * horizon;
    // The same triangle solved for the radius. It comes to about 6376.04, only 16 km up although
    // the layer index is past the middle: even steps in horizon distance crowd the layers near the
    // ground.
    const double r16 = std::sqrt(rho16 * rho16 + ground * ground);
    struct Case {
        uint32_t layer;
        double radius;
        // In order: straight up to the top, the longest way to the top along a ray grazing the
        // ground, straight down to the ground, and the tangent length to the horizon. For layer 0
        // that is 6420 - 6360.01 = 59.99, then 11.278 + 875.671 = 886.949, then 0.01, then
        // sqrt(6360.01² - 6360²) = 11.278.
        float4 dhdH;
    };
    // The first layer is lifted 10 m off the ground, the last lowered 1 m below the top.
    const Case cases[] = {
        {0, 6360.01, {59.99f, 886.949f, 0.01f, 11.278f}},
        {16, r16, {float(top - r16), float(rho16 + horizon), float(r16 - ground), float(rho16)}},
        {31, 6419.999, {0.001f, 1751.335f, 59.999f, 875.664f}},
    };
    for (const Case& c : cases) {
        // The distances are computed from the expected radius, not from layerRadius's result, so
        // an error in one function does not show up as a failure of the other.
        EXPECT_NEAR(layerRadius(c.layer, 32, ground, top), c.radius, 1e-3) << "layer " << c.layer;
        expectNear(layerDistances(c.radius, ground, top), c.dhdH, 2e-3f,
                   "distances of layer " + std::to_string(c.layer));
    }
}

// ---------------------------------------------------------------------------------------------
// The sun

TEST(SunRadiance, FollowsTheElevationFromHorizonToZenithAndFadesBelowTheHorizon) {
    struct Case {
        const char* name;
        float elevation;
        // Intensity in w, and the colour already multiplied by it in x, y and z.
        float4 radiance;
    };
    // Above the horizon, intensity runs linearly from 10 to 60 and colour from (0.85, 0.4, 0.2) to
    // (1, 0.8, 0.5). At 0.6958 the intensity is 10 + 50 * 0.6958 = 44.79 and red is (0.85 + 0.15 *
    // 0.6958) * 44.79 = 42.75. Below it both fade to nothing at -1/8, so halfway down w is halved
    // to 5 but red is quartered, 0.425 * 5 = 2.125.
    const Case cases[] = {
        {"at the zenith: warm white at 60", 1.0f, {60, 48, 30, 60}},
        {"halfway up", 0.5f, {0.925f * 35, 0.6f * 35, 0.35f * 35, 35}},
        {"at the start of the demo", 0.6958f, {42.75f, 30.38f, 18.31f, 44.79f}},
        {"on the horizon: orange at 10", 0.0f, {8.5f, 4, 2, 10}},
        {"just below the horizon", -1e-6f, {8.5f, 4, 2, 10}},
        {"1/16 below: colour and intensity halved", -0.0625f, {2.125f, 1, 0.5f, 5}},
        {"1/8 below: gone", -0.125f, {0, 0, 0, 0}},
        {"further below", -0.5f, {0, 0, 0, 0}},
        {"at the nadir", -1.0f, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        expectNear(sunRadianceAtElevation(c.elevation), c.radiance, 0.01f, c.name);
}

TEST(SunBillboard, FacesTheCameraThreeUnitsWideAt150Units) {
    struct Case {
        float3 camera, d;
        float3 reference; // the axis of d's smallest component, which the right axis avoids
    };
    // Smallest means smallest in magnitude: -0.7106 is the lowest signed value in the fourth case,
    // yet z is the reference. The last three settle ties: y wins when all are equal, z wins over
    // x, and y wins over x.
    const Case cases[] = {
        {{0, 0, 0}, {1, 0.1f, 0.5f}, {0, 1, 0}},
        {{5, -2, 7}, {0.2f, 1, 0.1f}, {0, 0, 1}},
        {{0, 50, 35}, {0.1f, -0.5f, 1}, {1, 0, 0}},
        {{1, 1, 1}, {-0.7106f, 0.6958f, 0.1044f}, {0, 0, 1}},
        {{0, 0, 0}, {1, 1, 1}, {0, 1, 0}},
        {{0, 0, 0}, {0, 2, 0}, {0, 0, 1}},
        {{0, 0, 0}, {0, 0, -3}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        const std::string name = "camera " + text(c.camera) + ", d " + text(c.d);
        const Matrix4x4 world = sunWorldMatrix(c.camera, c.d);
        const float3 d = normalize3(c.d);
        const float3 right = column(world, 0), up = column(world, 1), forward = column(world, 2);
        for (const float3 axis : {right, up, forward})
            EXPECT_NEAR(length(axis), 3.0f, 1e-5f) << name;
        EXPECT_NEAR(dot(right, up), 0.0f, 1e-5f) << name;
        EXPECT_NEAR(dot(right, forward), 0.0f, 1e-5f) << name;
        EXPECT_NEAR(dot(up, forward), 0.0f, 1e-5f) << name;
        expectNear(forward, d * 3.0f, 1e-5f, name + ", facing");
        // Two perpendicular columns of length 3 have a cross product of length 9; its direction
        // along +d rules out a mirrored billboard, whose cross product would point along -d.
        expectNear(cross(right, up), d * 9.0f, 1e-4f, name + ", handedness");
        EXPECT_NEAR(dot(right, c.reference), 0.0f, 1e-6f) << name << ", reference axis";
        // The position is relative to the camera, so moving the camera never brings the sun nearer
        // or shifts its direction.
        expectNear(column(world, 3), c.camera + d * 150.0f, 1e-4f, name + ", position");
        expectNear(row(world, 3), {}, 0.0f, name + ", bottom row");
        EXPECT_EQ(world.m[3][3], 1.0f) << name;
    }
}

TEST(SunScreenPosition, ProjectsTheOriginIntoTextureCoordinates) {
    struct Case {
        const char* name;
        float4 origin; // where M takes (0, 0, 0, 1)
        float2 expected;
    };
    // u = 0.5 + 0.5 * x / w and v = 0.5 - 0.5 * y / w, with v growing downwards. For "inside" that
    // gives 0.5 - 0.25 = 0.25 and 0.5 - 0.125 = 0.375. Positions off the screen are not clamped.
    const Case cases[] = {
        {"centre", {0, 0, 0.5f, 1}, {0.5f, 0.5f}},
        {"top left", {-1, 1, 0, 1}, {0, 0}},
        {"bottom right", {1, -1, 0, 1}, {1, 1}},
        {"divided by w", {2, 2, 0, 2}, {1, 0}},
        {"off screen", {-3, -2, 0, 1}, {-1, 1.5f}},
        {"inside", {-0.5f, 0.25f, 0, 1}, {0.25f, 0.375f}},
    };
    for (const Case& c : cases) {
        Matrix4x4 m;
        // A matrix takes (0, 0, 0, 1) to its last column, so setting that column alone chooses
        // where the origin lands.
        m.m[0][3] = c.origin.x, m.m[1][3] = c.origin.y, m.m[2][3] = c.origin.z,
        m.m[3][3] = c.origin.w;
        const float2 uv = projectToScreen(m);
        EXPECT_FLOAT_EQ(uv.x, c.expected.x) << c.name;
        EXPECT_FLOAT_EQ(uv.y, c.expected.y) << c.name;
    }
}

TEST(SunScreenPosition, TheSunAheadOfACameraLandsAtTheCentreAndOnItsCorners) {
    // A square camera with a 90-degree field: the directions (+-1, +-1, 1) cross the corners.
    BaseCamera camera;
    camera.setProjection(std::numbers::pi_v<float> / 2, 64, 64, 0.1f, 1000.0f);
    // Looks along +z from a point away from the origin, so a sun placed without the camera's
    // position would miss the expected coordinates.
    camera.lookAt({3, 2, 1}, {3, 2, 2}, {0, 1, 0});
    camera.update();
    struct Case {
        float3 towardsSun;
        float2 expected;
    };
    const Case cases[] = {{{0, 0, 1}, {0.5f, 0.5f}},
                          {{1, 1, 1}, {1, 0}},
                          {{-1, -1, 1}, {0, 1}},
                          {{-1, 0, 1}, {0, 0.5f}}};
    for (const Case& c : cases) {
        const float2 uv = projectToScreen(
            multiply4x4(camera.viewProjection, sunWorldMatrix(camera.position, c.towardsSun)));
        EXPECT_NEAR(uv.x, c.expected.x, 1e-4f) << "towards " << text(c.towardsSun);
        EXPECT_NEAR(uv.y, c.expected.y, 1e-4f) << "towards " << text(c.towardsSun);
    }
}

TEST(SunScreenPosition, TheSunMatrixProductAppliesTheRightMatrixFirst) {
    // Both start as the identity: the products below come out as expected only if the elements not
    // set here are those of the identity.
    Matrix4x4 translate, scale;
    translate.m[0][3] = 1; // x + 1
    scale.m[0][0] = 2;     // x * 2
    // translate after scale: x -> 2x + 1; the origin goes to x = 1. The other order gives 2.
    EXPECT_EQ(multiply4x4(translate, scale).m[0][3], 1.0f);
    EXPECT_EQ(multiply4x4(scale, translate).m[0][3], 2.0f);
    EXPECT_EQ(multiply4x4(scale, translate).m[0][0], 2.0f);
}

} // namespace
} // namespace Vantor::Testing
