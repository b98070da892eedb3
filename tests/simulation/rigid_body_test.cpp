/*
 * Steps single rigid bodies by hand and then a small scene through the physics system. The body
 * tests cover integration, sleeping, static bodies and inertia; a body is built asleep, so each
 * test that wants movement wakes it before calling integrate. The scene test checks the order
 * inside a physics step, hooks before bodies, and that only bodies which moved change the world
 * matrix of their entity.
 */
#include "entities/component_factory.h"
#include "scenes/scene.h"
#include "simulation/math_functions.h"
#include "scenes/physics_system.h"
#include "simulation/rigid_body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace Vantor {
namespace {

// The acceleration is set directly rather than as a force, so the mass of 2 does not change the
// fall. The body is returned asleep.
RigidBody fallingBody() {
    RigidBody body({0, 5, 0});
    body.acceleration = {0, -9.8f, 0};
    body.setMass(2.0f);
    return body;
}

TEST(RigidBodyTest, AWokenBodyFallsOneDampedStep) {
    RigidBody body = fallingBody();
    body.integrate(1.0f / 120.0f);
    EXPECT_EQ(body.velocity.y, 0.0f) << "asleep from construction";

    body.setAwake(true);
    // Waking loads the smoothed motion with 0.6, a reserve that has to wear down before the body
    // can fall asleep again.
    EXPECT_FLOAT_EQ(body.motion, 0.6f);
    body.integrate(1.0f / 120.0f);
    // Velocity is updated and damped first, and the position then moves with the new velocity:
    // about -0.0817 units/s, so a drop of about 0.00068. Moving with the old velocity would leave
    // the body at 5.
    const float expected = -9.8f / 120.0f * std::pow(0.99999f, 1.0f / 120.0f);
    EXPECT_FLOAT_EQ(body.velocity.y, expected);
    EXPECT_FLOAT_EQ(body.position.y, 5.0f + expected / 120.0f);
    EXPECT_FLOAT_EQ(body.transform.m[1][3], body.position.y);
    EXPECT_FLOAT_EQ(body.lastFrameAcceleration.y, -9.8f);
}

TEST(RigidBodyTest, ForcesAndTorquesActForOneStepThenClear) {
    RigidBody body({0, 0, 0});
    body.setMass(2.0f);
    body.setAwake(true);
    // Falling asleep zeroes the velocity, so sleep is ruled out for the values checked below.
    body.canSleep = false;
    body.forceAccumulator = {4, 0, 0};
    body.torqueAccumulator = {0, 0, 3};
    body.integrate(0.5f);
    EXPECT_NEAR(body.velocity.x, 1.0f, 1e-4f); // a = 2 for half a second
    // No inertia tensor is set, and the default acts as 1 about z: a torque of 3 for half a second
    // gives 1.5 rad/s.
    EXPECT_NEAR(body.angularVelocity.z, 1.5f, 1e-4f);
    EXPECT_FLOAT_EQ(body.forceAccumulator.x, 0.0f);
    EXPECT_FLOAT_EQ(body.torqueAccumulator.z, 0.0f);
    EXPECT_GT(body.orientation.z, 0.0f);
    // The step has to renormalize: adding half of 1.5 * 0.5 to z alone would leave a squared
    // length of about 1.14.
    EXPECT_NEAR(body.orientation.x * body.orientation.x + body.orientation.y * body.orientation.y +
                    body.orientation.z * body.orientation.z +
                    body.orientation.w * body.orientation.w,
                1.0f, 1e-5f);
}

TEST(RigidBodyTest, SleepsWhenSmoothedMotionDropsAndWakesOnRequest) {
    RigidBody body({0, 0, 0}, {0.1f, 0, 0});
    body.setMass(1.0f);
    body.setAwake(true);
    int steps = 0;
    // The cap ends the loop for a body that never falls asleep; the assertion after it then fails.
    while (body.isAwake && steps < 1000) {
        body.integrate(1.0f / 120.0f);
        ++steps;
    }
    ASSERT_FALSE(body.isAwake);
    EXPECT_LT(steps, 200);
    EXPECT_EQ(body.velocity.x, 0.0f);
    const float3 restingAt = body.position;
    // Writing a velocity does not wake a body; only setAwake does, so the step leaves the position
    // alone.
    body.velocity = {3, 0, 0};
    body.integrate(1.0f / 120.0f);
    EXPECT_EQ(body.position.x, restingAt.x) << "a sleeping body is not integrated";

    // Real movement keeps a woken body awake; the motion is capped.
    body.setAwake(true);
    body.velocity = {5, 0, 0};
    for (int i = 0; i < 240; ++i)
        body.integrate(1.0f / 120.0f);
    EXPECT_TRUE(body.isAwake);
    // After two seconds at about 5 units/s the motion reads exactly 3. Without the cap, a fast
    // body would need much longer to fall asleep once it stopped.
    EXPECT_FLOAT_EQ(body.motion, 3.0f);
}

TEST(RigidBodyTest, BodiesThatMayNotSleepAndStaticBodies) {
    RigidBody restless({0, 0, 0});
    restless.setMass(1.0f);
    restless.canSleep = false;
    restless.setAwake(true);
    for (int i = 0; i < 600; ++i)
        restless.integrate(1.0f / 120.0f);
    EXPECT_TRUE(restless.isAwake);
    EXPECT_FLOAT_EQ(restless.motion, 0.6f) << "motion is not updated";

    RigidBody wall = fallingBody();
    // Mass 0 stands for an immovable body and is stored as inverse mass 0. Even awake and with
    // gravity set, it stays put for a whole second.
    wall.setMass(0.0f);
    EXPECT_EQ(wall.inverseMass, 0.0f);
    wall.setAwake(true);
    wall.integrate(1.0f);
    EXPECT_EQ(wall.position.y, 5.0f);

    wall.setAwake(false);
    EXPECT_FALSE(wall.isAwake);
}

TEST(RigidBodyTest, OrientationAndInertiaSetUp) {
    RigidBody body;
    // A zero quaternion has no direction to normalize and falls back to the identity.
    body.setOrientation({0, 0, 0, 0});
    EXPECT_FLOAT_EQ(body.orientation.w, 1.0f);

    // A quarter turn about y: the body-space x inertia becomes the world z one.
    const float s = std::sin(std::numbers::pi_v<float> / 4);
    body.setOrientation({0, s, 0, s});
    // Set after the orientation, so the world tensor has to be refreshed here as well. The inverse
    // diagonal 0.5, 0.25, 0.125 has its x and z entries swapped by the turn.
    body.setInertiaTensor(Matrix3x3{{{2, 0, 0}, {0, 4, 0}, {0, 0, 8}}});
    EXPECT_FLOAT_EQ(body.inverseInertiaTensor.m[0][0], 0.5f);
    EXPECT_NEAR(body.inverseInertiaTensorWorld.m[2][2], 0.5f, 1e-6f);
    EXPECT_NEAR(body.inverseInertiaTensorWorld.m[0][0], 0.125f, 1e-6f);
    EXPECT_NEAR(body.transform.m[0][2], 1.0f, 1e-6f);
}

// The least scene a physics step can run on. The factories take the address of the base class's
// eventManager, which is constructed before them.
class PhysicsScene : public Scene {
public:
    PhysicsScene() : Scene(64), transforms(&eventManager), physics(&eventManager) {}
    bool initialize() override { return true; }
    void update(float) override {}
    bool teardown() override { return true; }

    EntityId addBody(float3 position, float mass, bool awake) {
        const EntityId id = entityManager.createEntity();
        // The body and the transform start from the same position, so a world height that still
        // reads 10 shows that the step did not write it.
        PhysicsComponent* component = physics.create(position);
        component->body.acceleration = {0, -9.8f, 0};
        component->body.setMass(mass);
        component->body.setAwake(awake);
        entityManager.attachComponent(id, transforms.create(position));
        entityManager.attachComponent(id, component);
        return id;
    }

    TransformFactory transforms;
    PhysicsFactory physics;
};

TEST(PhysicsStepTest, HooksRunFirstAndOnlyMovingBodiesWriteTheirTransforms) {
    PhysicsScene scene;
    const EntityId awake = scene.addBody({0, 10, 0}, 1.0f, true);
    const EntityId asleep = scene.addBody({5, 10, 0}, 1.0f, false);
    const EntityId fixed = scene.addBody({9, 10, 0}, 0.0f, true);

    std::vector<float> hookTimes;
    // Starts at a value the hook cannot find, so reading 0 later proves that the hook wrote it.
    float velocitySeenByHook = 1.0f;
    scene.physicsHooks.push_back(
        {&scene, [&](void* target, float dt) {
             // The target arrives as an untyped pointer, so the cast has to name the type that was
             // registered with it.
             auto* self = static_cast<PhysicsScene*>(target);
             velocitySeenByHook =
                 self->entityManager.component<PhysicsComponent>(awake)->body.velocity.y;
             hookTimes.push_back(dt);
         }});
    PhysicsSystem physics;
    // A step of zero length does not call the hooks.
    physics.physicsStep(scene, 0.0f);
    EXPECT_TRUE(hookTimes.empty());

    physics.physicsStep(scene, 0.5f);
    EXPECT_EQ(hookTimes, std::vector<float>{0.5f});
    // Had the bodies moved first, gravity would have left about -4.9 here.
    EXPECT_EQ(velocitySeenByHook, 0.0f) << "hooks run before the bodies move";

    auto worldY = [&](EntityId id) {
        return scene.entityManager.component<TransformComponent>(id)->world.m[1][3];
    };
    EXPECT_LT(worldY(awake), 10.0f);
    EXPECT_FLOAT_EQ(worldY(asleep), 10.0f);
    EXPECT_FLOAT_EQ(worldY(fixed), 10.0f);
}

} // namespace
} // namespace Vantor
