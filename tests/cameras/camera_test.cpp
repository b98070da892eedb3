/*
 * Checks the matrices, axes and culling of the cameras, and the path from key and mouse events to
 * camera movement. A camera changes in two stages: setProjection replaces the projection, corner
 * rays and viewport at once, while viewProjection keeps its old value until update(). Input events
 * are written to an InputState, the controller's update() turns them into held keys and mouse
 * movement, and driveCamera applies those to the camera and updates it. Expected values are worked
 * out by hand for a left-handed view with +z ahead and +x to the right.
 */
#include "cameras/camera_drive.h"
#include "cameras/first_person_camera.h"
#include "demo/demo_controller.h"
#include "simulation/math_functions.h"

#include "simulation/expect_near.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace Vantor {
namespace {

void expectNear(float3 actual, float3 expected, float tolerance = 1e-4f) {
    // The call must stay qualified: without Testing:: it would find this function again and
    // recurse.
    Testing::expectNear(actual, expected, tolerance);
}

constexpr float pi = std::numbers::pi_v<float>;

void expectRows(const Matrix4x4& m, const float (&rows)[4][4], float tolerance) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(m.m[r][c], rows[r][c], tolerance) << "element " << r << ", " << c;
}

// A sphere of radius 0.01 stands for the point, so a point that close outside a plane can still
// count as seen.
bool sees(const BaseCamera& camera, float3 point) {
    return camera.worldFrustum.Intersects(BoundingSphere{point, 0.01f});
}

TEST(CameraTest, DefaultProjectionAndFarCornerRays) {
    FirstPersonCamera camera;
    // The scale is 1 / tan(pi / 8) = 2.41421 on both axes, so the default aspect is 1. The third
    // row fits f / (f - n) and -n * f / (f - n) with near 1 and far 1000: 1000 / 999 = 1.001001.
    const float rows[4][4] = {
        {2.41421f, 0, 0, 0}, {0, 2.41421f, 0, 0}, {0, 0, 1.001001f, -1.001001f}, {0, 0, 1, 0}};
    expectRows(camera.projection, rows, 1e-4f);
    expectRows(multiply4x4(camera.projection, camera.inverseProjection),
               {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 1e-4f);

    camera.setProjection(pi / 4, 1920, 1080, 0.01f, 500);
    // The half height at the far plane is 500 * tan(pi / 8) = 207.11, and the half width is that
    // times 1920 / 1080, or 368.19. Corner 2 is the top right one.
    EXPECT_NEAR(camera.farCornerRays[2].x, 368.19f, 0.01f);
    EXPECT_NEAR(camera.farCornerRays[2].y, 207.11f, 0.01f);
    EXPECT_FLOAT_EQ(camera.farCornerRays[2].z, 500.0f);
    // With w at 0 a translation leaves the ray unchanged, so it stays a direction.
    EXPECT_FLOAT_EQ(camera.farCornerRays[2].w, 0.0f);
    EXPECT_FLOAT_EQ(camera.farCornerRays[0].x, -camera.farCornerRays[2].x);
    EXPECT_FLOAT_EQ(camera.farCornerRays[1].y, camera.farCornerRays[2].y);
    EXPECT_FLOAT_EQ(camera.farCornerRays[3].y, -camera.farCornerRays[2].y);
    EXPECT_NEAR(camera.horizontalFov, 2.0f * std::atan(std::tan(pi / 8) * 1920.0f / 1080.0f),
                1e-5f);
    EXPECT_NEAR(camera.farWidth, 2.0f * 368.19f, 0.02f);
    EXPECT_FLOAT_EQ(camera.viewport.Width, 1920.0f);
    EXPECT_FLOAT_EQ(camera.viewport.MaxDepth, 1.0f);
}

TEST(CameraTest, LookAtAxesAndTheViewMatrices) {
    FirstPersonCamera camera;
    camera.setProjection(pi / 4, 1920, 1080, 0.01f, 500);
    camera.setPosition(0, 50, 35);
    camera.lookAt(camera.position, {0, 0, 0}, {0, 1, 0});
    camera.update();
    // The look axis is (0, -50, -35) divided by its length of 61.03. Facing -z with y up puts the
    // camera's right at -x.
    expectNear(camera.look, {0, -0.819f, -0.573f}, 1e-3f);
    expectNear(camera.right, {-1, 0, 0});
    expectNear(camera.up, {0, 0.573f, -0.819f}, 1e-3f);

    // The target lands at the centre of the screen; view z is its distance.
    const float4 target = transformHomogeneous(camera.view, {0, 0, 0, 1});
    expectNear({target.x, target.y, target.z}, {0, 0, std::sqrt(50.0f * 50 + 35 * 35)}, 1e-3f);
    const float4 clip = transformHomogeneous(camera.viewProjection, {0, 0, 0, 1});
    EXPECT_NEAR(clip.x, 0.0f, 1e-5f);
    EXPECT_GT(clip.z, 0.0f);
    EXPECT_LT(clip.z, 1.0f);
    const float4 back = transformHomogeneous(camera.inverseView, {0, 0, 1, 1});
    expectNear({back.x, back.y, back.z}, camera.position + camera.look);

    EXPECT_TRUE(sees(camera, {0, 0, 0}));
    EXPECT_TRUE(sees(camera, {30, 0, -30}));
    EXPECT_FALSE(sees(camera, {0, 60, 50})) << "behind the camera";
    // The point lies close to the view axis but about 618 units along it, so only the far plane at
    // 500 can reject it.
    EXPECT_FALSE(sees(camera, {0, -400, -400})) << "beyond the far plane";
}

TEST(CameraTest, ResizeChangesProjectionAtOnceAndViewProjectionOnUpdate) {
    FirstPersonCamera camera;
    camera.setPosition(0, 0, -5);
    camera.update();
    const Matrix4x4 before = camera.viewProjection;
    camera.setProjection(camera.verticalFov, 200, 100, camera.nearZ, camera.farZ);
    EXPECT_FLOAT_EQ(camera.aspect, 2.0f);
    // The horizontal scale is divided by the aspect: 2.41421 / 2 = 1.2071.
    EXPECT_NEAR(camera.projection.m[0][0], 2.41421f / 2.0f, 1e-4f);
    EXPECT_FLOAT_EQ(camera.viewport.Width, 200.0f);
    EXPECT_FLOAT_EQ(camera.viewProjection.m[0][0], before.m[0][0]);
    camera.update();
    EXPECT_NEAR(camera.viewProjection.m[0][0], 2.41421f / 2.0f, 1e-4f);
}

TEST(CameraTest, PitchYawAndRotate) {
    FirstPersonCamera camera;
    camera.pitch(pi / 2);
    expectNear(camera.look, {0, -1, 0}); // positive pitch looks down
    camera.pitch(pi / 2);
    expectNear(camera.look, {0, 0, -1}); // past vertical it keeps going
    expectNear(camera.up, {0, -1, 0});

    FirstPersonCamera turned;
    turned.pitch(0.3f);
    turned.yaw(pi / 2);
    // Yaw turns about world up: the pitched look keeps its height and swings to +x.
    EXPECT_NEAR(turned.look.y, -std::sin(0.3f), 1e-5f);
    EXPECT_NEAR(turned.look.x, std::cos(0.3f), 1e-5f);
    expectNear(turned.right, {0, 0, -1});

    FirstPersonCamera rotated;
    // The components are pitch, yaw and roll; a NaN one is ignored and the others still apply.
    rotated.rotate({NAN, pi / 2, 0});
    expectNear(rotated.look, {1, 0, 0});
    expectNear(rotated.up, {0, 1, 0});
    rotated.rotate(0, 0, pi / 2);
    expectNear(rotated.up, {0, 0, 1}); // roll about look = +x

    BaseCamera plain;
    // BaseCamera ignores rotate but does move with translate.
    plain.rotate(1, 1, 1);
    expectNear(plain.look, {0, 0, 1});
    plain.translate({1, 2, 3});
    expectNear(plain.position, {1, 2, 3});
}

TEST(CameraDriveTest, KeysMoveTenUnitsPerSecondAndTheMouseTurnsYawThenPitch) {
    InputState input;
    DemoController controller(&input);
    FirstPersonCamera camera;

    // Gives the controller one frame of events. clearInput drops the events of the frame before,
    // while keys already held stay held in the controller.
    auto press = [&](std::initializer_list<uint8_t> codes) {
        clearInput(input);
        for (uint8_t code : codes)
            input.keyDownCodes[input.keyDownCount++] = code;
        controller.update();
    };
    press({'W', 'S', 'D', 'A'});
    // Ten units per second for 0.5 s is 5 along each axis.
    driveCamera(camera, controller, controller.mouse, 0.5f);
    // W beats S, D beats A, and the strafe and the forward move combine.
    expectNear(camera.position, {5, 0, 5});

    clearInput(input);
    input.keyUpCodes[input.keyUpCount++] = 'W';
    input.keyUpCodes[input.keyUpCount++] = 'D';
    controller.update();
    driveCamera(camera, controller, controller.mouse, 0.1f);
    // Moving back for 0.1 s takes 1 off each axis, from 5 to 4.
    expectNear(camera.position, {4, 0, 4}); // S and A remain held

    FirstPersonCamera turning;
    clearInput(input);
    // S and A are released first, so the camera only turns and its position can be expected to
    // stay at the origin.
    input.keyUpCodes[input.keyUpCount++] = 'S';
    input.keyUpCodes[input.keyUpCount++] = 'A';
    input.rawDeltaX = 4; // 2 after the 0.5 sensitivity
    input.rawDeltaY = 2;
    controller.update();
    // The mouse movement is scaled by the time step: 2 * 0.25 = 0.5 of yaw and 1 * 0.25 = 0.25 of
    // pitch.
    driveCamera(turning, controller, controller.mouse, 0.25f);
    // Yaw 0.5 right, then pitch 0.25 down about the yawed right axis.
    expectNear(turning.look, {std::sin(0.5f) * std::cos(0.25f), -std::sin(0.25f),
                              std::cos(0.5f) * std::cos(0.25f)});
    expectNear(turning.position, {0, 0, 0});
    // Row 2 of the view matrix holds the look axis, so a match shows that driveCamera called
    // update() after turning.
    EXPECT_NEAR(turning.view.m[2][0], turning.look.x, 1e-6f) << "updated";
}

} // namespace
} // namespace Vantor
