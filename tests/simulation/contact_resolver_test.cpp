/*
 * Checks contact resolution at two scales. The ContactTest cases build one or two contacts by
 * hand, pass them to Contact's own methods or to a ContactResolver, and compare the result with
 * values worked out from mass, friction and restitution. The ContactSimulationTest cases fill a
 * SmallWorld with spheres and boxes and mostly advance it by whole frames, integration before
 * collisions, then look at where bodies end up and whether they sleep. Contacts and colliders hold
 * plain pointers to bodies, so a body has to outlive and stay put under whatever refers to it.
 */
#include "simulation/collision_detection.h"
#include "simulation/contact_resolver.h"

#include "simulation/expect_near.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

namespace Vantor {
namespace {

using Testing::expectNear;

// The normal points up, toward the body in slot 0, so a positive penetration is removed by raising
// that body. Slot 1 is not assigned here.
Contact floorContact(RigidBody& b, float3 point, float penetration = 0.0f, float friction = 0.8f) {
    Contact c;
    c.bodies[0] = &b;
    c.contactPoint = point;
    c.contactNormal = {0, 1, 0};
    c.penetration = penetration;
    c.friction = friction;
    c.restitution = 0.3f;
    return c;
}

// A body that only translates: its inverse inertia is zero.
RigidBody slider(float3 position, float3 velocity) {
    RigidBody b(position, velocity);
    b.setMass(1.0f);
    // With no inverse inertia an impulse cannot turn the body, and with mass 1 an impulse equals
    // the velocity change it causes, so expected values can be worked out by hand. The tensor is
    // written straight into the field, hence the recalculation after it.
    b.inverseInertiaTensor = Matrix3x3{{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
    b.calculateDerivedData();
    b.setAwake(true);
    return b;
}

// Two bodies overlapping by 0.2 at the origin, the normal pointing from second toward first.
Contact overlapAtOrigin(RigidBody& first, RigidBody& second, float3 normal) {
    // Friction and restitution keep Contact's defaults here; a test whose numbers depend on them
    // sets both itself.
    Contact c;
    c.bodies[0] = &first;
    c.bodies[1] = &second;
    c.contactNormal = normal;
    c.contactPoint = {0, 0, 0};
    c.penetration = 0.2f;
    return c;
}

TEST(ContactTest, BasisHasTheNormalFirstAndTwoTangents) {
    Contact c;
    c.contactNormal = {0.8f, 0.6f, 0};
    c.calculateContactBasis();
    const Matrix3x3& m = c.contactToWorld;
    expectNear({m.m[0][0], m.m[1][0], m.m[2][0]}, {0.8f, 0.6f, 0});
    // The columns form a right-handed set: (0.8, 0.6, 0) x (0, 0, -1) = (-0.6, 0.8, 0), the third
    // column.
    expectNear({m.m[0][1], m.m[1][1], m.m[2][1]}, {0, 0, -1});
    expectNear({m.m[0][2], m.m[1][2], m.m[2][2]}, {-0.6f, 0.8f, 0});
}

TEST(ContactTest, InternalsSwapAMissingFirstBodyAndMeasureClosingVelocity) {
    RigidBody b = slider({0, 0, 0}, {0, -2, 0});
    Contact c = floorContact(b, {0, -1, 0});
    c.bodies[0] = nullptr;
    c.bodies[1] = &b;
    // A normal points toward the first body. With the body in slot 1 it therefore points down, and
    // moving the body to slot 0 has to reverse it as well.
    c.contactNormal = {0, -1, 0};
    c.calculateInternals(1.0f / 60.0f);
    EXPECT_EQ(c.bodies[0], &b);
    EXPECT_EQ(c.bodies[1], nullptr);
    expectNear(c.contactNormal, {0, 1, 0});
    expectNear(c.relativeContactPosition[0], {0, -1, 0});
    EXPECT_FLOAT_EQ(c.contactVelocity.x, -2.0f);
    // The change along the normal must cancel the closing speed of 2 and add the rebound of 0.3 *
    // 2, giving 2.6.
    EXPECT_NEAR(c.desiredDeltaVelocity, 2.0f + 0.3f * 2.0f, 1e-5f);
}

TEST(ContactTest, RestitutionOnlyAboveTheClosingSpeedLimit) {
    struct Case {
        float closing;
        float expectedAfter;
    };
    // Closing at 10 rebounds at 0.3 * 10 = 3, while closing at 0.2 just stops, so that small
    // impacts die out instead of bouncing on. Zero friction and penetration leave the normal
    // velocity as the one thing to resolve.
    for (const Case& test : {Case{-10.0f, 3.0f}, Case{-0.2f, 0.0f}}) {
        RigidBody b = slider({0, 0, 0}, {0, test.closing, 0});
        Contact c = floorContact(b, {0, -1, 0}, 0.0f, 0.0f);
        ContactResolver resolver(100, 100);
        resolver.resolveContacts(&c, 1, 1.0f / 60.0f);
        EXPECT_NEAR(b.velocity.y, test.expectedAfter, 1e-4f) << "closing at " << test.closing;
    }
}

TEST(ContactTest, FrictionHoldsBelowTheStaticLimitAndSlidesAboveIt) {
    // Normal impulse 1.3 (closing 1 with restitution 0.3): the limit is 0.8 * 1.3 = 1.04.
    RigidBody held = slider({0, 0, 0}, {0.5f, -1, 0});
    Contact stick = floorContact(held, {0, -1, 0});
    stick.calculateInternals(0.0f);
    float3 velocityChange[2], rotationChange[2];
    // Needs the basis, contact velocity and desired change that calculateInternals prepared. It
    // changes the body's velocity and also reports the change through the two arrays.
    stick.applyVelocityChange(velocityChange, rotationChange);
    // Stopping the sideways 0.5 takes an impulse of 0.5, under the limit of 1.04, so the contact
    // sticks.
    EXPECT_NEAR(held.velocity.x, 0.0f, 1e-5f);
    EXPECT_NEAR(held.velocity.y, 0.3f, 1e-5f);

    RigidBody sliding = slider({0, 0, 0}, {5, -1, 0});
    Contact slide = floorContact(sliding, {0, -1, 0});
    slide.calculateInternals(0.0f);
    slide.applyVelocityChange(velocityChange, rotationChange);
    EXPECT_NEAR(velocityChange[0].y, 1.3f, 1e-4f);
    // Stopping a slide of 5 would take more than 1.04, so friction is cut to 0.8 times the normal
    // impulse and directed against the slide, leaving 3.96.
    EXPECT_NEAR(velocityChange[0].x, -0.8f * 1.3f, 1e-4f);
    EXPECT_NEAR(sliding.velocity.x, 5.0f - 1.04f, 1e-4f);
}

TEST(ContactTest, PositionChangeLimitsTheAngularMove) {
    RigidBody b({0, 0, 0});
    b.setMass(1.0f);
    b.setAwake(true);
    // Contact one unit to the side: angular and linear inertia are both 1, so an even split
    // would turn by 0.5; the limit is 0.2 of the unit lever arm.
    Contact c = floorContact(b, {1, 0, 0}, 1.0f);
    c.calculateInternals(0.0f);
    float3 linear[2], angular[2];
    c.applyPositionChange(linear, angular, 1.0f);
    // The linear part takes what the capped angular part cannot: 0.8 + 0.2 = 1, the whole
    // penetration. Turning by 0.2 about +z lifts a point one unit along +x by about 0.2.
    expectNear(linear[0], {0, 0.8f, 0});
    expectNear(angular[0], {0, 0, 0.2f});
    expectNear(b.position, {0, 0.8f, 0});
    EXPECT_GT(b.orientation.z, 0.0f);
}

TEST(ContactTest, ResolverRemovesPenetrationAndUpdatesContactsSharingABody) {
    RigidBody b = slider({0, 0, 0}, {0, 0, 0});
    Contact contacts[2] = {floorContact(b, {-1, -1, 0}, 0.3f), floorContact(b, {1, -1, 0}, 0.2f)};
    ContactResolver resolver(100, 100);
    resolver.resolveContacts(contacts, 2, 1.0f / 60.0f);
    // The deeper contact is resolved first and raises the body by 0.3. The other depth must follow
    // that move, 0.2 - 0.3 = -0.1; if it stayed at 0.2, a second iteration would lift the body too
    // far.
    EXPECT_NEAR(b.position.y, 0.3f, 1e-5f);
    EXPECT_EQ(resolver.positionIterationsUsed, 1u) << "moving for the deeper one fixes both";
    EXPECT_NEAR(contacts[1].penetration, -0.1f, 1e-5f);
}

TEST(ContactTest, TwoBodiesMeetingHeadOnBounceApartKeepingTheirMomentum) {
    RigidBody left({-0.9f, 0, 0}, {1, 0, 0}), right({0.9f, 0, 0}, {-1, 0, 0});
    for (RigidBody* b : {&left, &right}) {
        b->setMass(1.0f);
        b->setAwake(true);
    }
    Contact c = overlapAtOrigin(right, left, {1, 0, 0});
    c.friction = 0.8f;
    c.restitution = 0.3f;
    ContactResolver resolver(100, 100);
    resolver.resolveContacts(&c, 1, 1.0f / 60.0f);
    // The closing speed of 2 becomes a separating speed of 0.3 * 2 = 0.6, shared equally by the
    // equal masses. The overlap of 0.2 is shared likewise, moving each centre by 0.1. The normal
    // runs through both centres, so nothing spins.
    EXPECT_NEAR(left.velocity.x, -0.3f, 1e-5f);
    EXPECT_NEAR(right.velocity.x, 0.3f, 1e-5f);
    EXPECT_NEAR(left.position.x, -1.0f, 1e-5f);
    EXPECT_NEAR(right.position.x, 1.0f, 1e-5f);
    EXPECT_NEAR(length(left.angularVelocity), 0.0f, 1e-6f);
}

TEST(ContactTest, ASleepingBodyIsWokenOnlyByABodyMovingInEarnest) {
    // A body just woken or moving fast has a motion of at least 0.6; one settling into a pile
    // has less and leaves its sleeping neighbour asleep, though it still pushes it out.
    struct Case {
        float motion;
        bool wakes;
    };
    // The first case sits exactly on the limit: 0.6 is also the motion a woken body receives, so a
    // body just woken can wake its own neighbour in turn.
    for (const Case& test : {Case{0.6f, true}, Case{2.0f, true}, Case{0.45f, false}}) {
        RigidBody awake = slider({0, 0.9f, 0}, {0, -1, 0});
        // Set after slider has woken the body, because waking gives it a motion of its own.
        awake.motion = test.motion;
        RigidBody sleeping({0, -0.9f, 0});
        sleeping.setMass(1.0f);
        ASSERT_FALSE(sleeping.isAwake);
        Contact c = overlapAtOrigin(awake, sleeping, {0, 1, 0});
        ContactResolver resolver(100, 100);
        resolver.resolveContacts(&c, 1, 1.0f / 60.0f);
        SCOPED_TRACE(testing::Message() << "motion " << test.motion);
        EXPECT_EQ(sleeping.isAwake, test.wakes);
        EXPECT_LT(sleeping.position.y, -0.9f);
        if (test.wakes) {
            // The woken body starts at 0.6 even when the one that hit it had a motion of 2; the
            // value is not copied across.
            EXPECT_FLOAT_EQ(sleeping.motion, 0.6f);
        } else {
            EXPECT_EQ(length(sleeping.velocity), 0.0f) << "a sleeping body keeps no velocity";
            EXPECT_EQ(length(sleeping.angularVelocity), 0.0f);
        }
    }
}

// Bodies, their colliders over the floor y = -1, and a 60 Hz frame of two sub-steps.
class SmallWorld {
public:
    SmallWorld()
        : world(std::make_unique<CollisionWorld>(0.8f, 0.3f, 0.1f, ContactResolver(32768, 32768))) {
        world->halfSpaces.push_back({{0, 1, 0}, -1.0f});
    }

    RigidBody& addBox(float3 position, float mass) {
        // A solid cube of side 1 has the inertia mass * (1 + 1) / 12 = mass / 6 about each axis.
        RigidBody& b = add(position, mass, {mass / 6, 0, 0, 0, mass / 6, 0, 0, 0, mass / 6});
        CollisionBox box;
        box.body = &b;
        box.halfSize = {0.5f, 0.5f, 0.5f};
        world->boxColliders.push_back(box);
        return b;
    }

    RigidBody& addSphere(float3 position, float mass) {
        // A solid sphere has 2/5 * mass * radius squared, here for radius 1. The collider keeps
        // its default radius, which has to agree with this.
        const float i = 0.4f * mass;
        RigidBody& b = add(position, mass, {i, 0, 0, 0, i, 0, 0, 0, i});
        CollisionSphere sphere;
        sphere.body = &b;
        world->sphereColliders.push_back(sphere);
        return b;
    }

    // Unit boxes of mass 20 stacked 0.0125 apart on the floor, as the demonstration's wall.
    std::vector<RigidBody*> addColumn(int rows, bool awake) {
        std::vector<RigidBody*> column;
        for (int row = 0; row < rows; ++row) {
            // Row 0 has its centre at -0.4875 and its underside at -0.9875, 0.0125 above the
            // floor. Row 1 has its centre at 0.525, again 0.0125 clear of the top at 0.0125.
            column.push_back(&addBox({0, 1.0125f * static_cast<float>(row) - 0.4875f, 0}, 20.0f));
            column.back()->setAwake(awake);
        }
        return column;
    }

    void frame() {
        for (int step = 0; step < 2; ++step)
            for (RigidBody& b : bodies)
                b.integrate(1.0f / 120.0f);
        // One pass follows both sub-steps, so it is given the time of the whole frame rather than
        // of one step.
        collisionPass(*world, 1.0f / 60.0f);
    }

    void run(float seconds) {
        // The counter hides the method of the same name, which is why the call goes through this.
        for (int frame = 0; frame < static_cast<int>(seconds * 60.0f); ++frame)
            this->frame();
    }

    // A deque, because adding at its end leaves references to earlier elements valid. Colliders
    // and tests keep pointers to these bodies while more are added, and a vector could move them.
    std::deque<RigidBody> bodies;
    std::unique_ptr<CollisionWorld> world;

private:
    // The inertia must list nine values, row by row; the copy below reads that many without
    // checking the length. Callers wake the body themselves where a test needs it.
    RigidBody& add(float3 position, float mass, std::initializer_list<float> inertia) {
        RigidBody& b = bodies.emplace_back(position);
        b.acceleration = {0, -9.8f, 0};
        b.setMass(mass);
        b.linearDamping = 0.95f;
        b.angularDamping = 0.8f;
        Matrix3x3 tensor;
        auto value = inertia.begin();
        for (auto& row : tensor.m)
            for (float& e : row)
                e = *value++;
        b.setInertiaTensor(tensor);
        return b;
    }
};

TEST(ContactSimulationTest, ADroppedSphereBouncesWithRestitutionAndFallsAsleep) {
    SmallWorld w;
    RigidBody& ball = w.addSphere({0, 4, 0}, 10.0f);
    ball.setAwake(true);
    float upward = 0.0f, impact = 0.0f;
    for (int frame = 0; frame < 600 && ball.isAwake; ++frame) {
        const float before = ball.velocity.y;
        w.frame();
        // Catches just the first bounce. The speed before that frame stands in for the impact
        // speed; it lacks the gravity gained within the frame, about 0.16, which the tolerance on
        // the ratio absorbs.
        if (upward == 0.0f && ball.velocity.y > 0.0f) {
            upward = ball.velocity.y;
            impact = -before;
        }
    }
    // Stops the test before the division below if the ball never bounced, since impact would still
    // be zero.
    ASSERT_GT(impact, 5.0f);
    EXPECT_NEAR(upward / impact, 0.3f, 0.05f);
    EXPECT_FALSE(ball.isAwake) << "at rest on the floor it goes to sleep";
    EXPECT_NEAR(ball.position.y, 0.0f, 0.02f);
}

TEST(ContactSimulationTest, FrictionStopsASlowSlideAndAFallingBoxWakesASleepingOne) {
    SmallWorld w;
    RigidBody& crate = w.addBox({0, -0.5f, 0}, 20.0f);
    crate.setAwake(true);
    crate.velocity = {1.5f, 0, 0};
    int frames = 0;
    while (crate.isAwake && frames < 300) {
        w.frame();
        ++frames;
    }
    EXPECT_FALSE(crate.isAwake);
    // Sliding friction alone would stop it after about 1.5 * 1.5 / (2 * 0.8 * 9.8) = 0.14 units,
    // so 0.3 leaves ample room.
    EXPECT_LT(crate.position.x, 0.3f) << "friction stops it within a short way";
    EXPECT_NEAR(crate.position.y, -0.5f, 0.02f);

    RigidBody& dropped = w.addBox({crate.position.x, 1.2f, 0}, 20.0f);
    dropped.setAwake(true);
    bool woken = false;
    for (int frame = 0; frame < 60; ++frame) {
        w.frame();
        // Remembers a wake-up in any frame, as the crate may be asleep again by the last one.
        woken = woken || crate.isAwake;
    }
    EXPECT_TRUE(woken);
    EXPECT_GT(dropped.position.y, 0.3f) << "it lands on the lower box";
}

TEST(ContactSimulationTest, AColumnOfBoxesWokenTogetherStandsAndSleeps) {
    // Eight boxes 0.0125 apart drop onto each other at once. Box faces must hold each other
    // level: a single point of contact per face lets the column rock and fall.
    SmallWorld w;
    const std::vector<RigidBody*> column = w.addColumn(8, true);
    w.run(5.0f);
    for (size_t row = 0; row < column.size(); ++row) {
        const RigidBody& b = *column[row];
        SCOPED_TRACE(testing::Message() << "row " << row);
        EXPECT_FALSE(b.isAwake);
        EXPECT_LT(std::abs(b.position.x) + std::abs(b.position.z), 0.1f);
        // The w component is the cosine of half the turning angle. Its sign is ignored because a
        // quaternion and its negative describe the same orientation.
        EXPECT_GT(std::abs(b.orientation.w), std::cos(0.05f / 2)) << "tilted over 0.05 rad";
        // Each box is measured against the top of the one below, not against an ideal height, so
        // small errors do not add up along the column.
        const float below = row == 0 ? -1.0f : column[row - 1]->position.y + 0.5f;
        EXPECT_NEAR(b.position.y - 0.5f, below, 0.015f) << "resting on what is below";
    }
}

TEST(ContactSimulationTest, BoxesWhoseSupportIsKnockedAwayFall) {
    // Three sleeping boxes stacked 0.0125 apart, as a wall is built. When the bottom one is
    // knocked out from under them, nothing touches the other two, yet they must fall.
    SmallWorld w;
    const std::vector<RigidBody*> column = w.addColumn(3, false);
    column[0]->setAwake(true);
    column[0]->velocity = {8, 0, 0};
    w.run(3.0f);
    EXPECT_GT(column[0]->position.x, 2.0f) << "the bottom box slid out";
    // The middle box starts at 0.525 and rests at -0.5 on the floor. The top one starts at 1.5375
    // and would rest at 0.5 on the middle box, so both limits lie 0.1 above the resting height.
    EXPECT_LT(column[1]->position.y, -0.4f) << "the middle box fell to the floor";
    EXPECT_LT(column[2]->position.y, 0.6f) << "the top box fell by a box's height or more";
}

TEST(ContactSimulationTest, ASleepingColumnHoldsASettlingBoxWithoutPassingItsWeightDown) {
    // A box settling onto the wall (its motion below the level that wakes neighbours) meets the
    // sleeping column as a fixed support: one frame stops it, in a few impulses, and leaves the
    // column asleep and still.
    SmallWorld w;
    std::vector<RigidBody*> column = w.addColumn(12, false);
    // This is the place of the next row, lowered by 0.0175. That closes the 0.0125 gap and leaves
    // an overlap of 0.005, so the pass finds a contact at once.
    RigidBody& box = w.addBox({0, 1.0125f * 12 - 0.4875f - 0.0175f, 0}, 20.0f);
    box.setAwake(true);
    box.motion = 0.45f;
    box.velocity = {0, -0.5f, 0};
    // Runs the collision pass without integrating first, so no gravity step adds to the velocity
    // and what changes comes from the pass itself.
    collisionPass(*w.world, 1.0f / 60.0f);
    // A closing speed up to the resolver's own tolerance counts as stopped.
    EXPECT_GT(box.velocity.y, -w.world->resolver.velocityEpsilon);
    EXPECT_LT(w.world->resolver.velocityIterationsUsed, 20u);
    for (const RigidBody* b : column) {
        EXPECT_FALSE(b->isAwake);
        EXPECT_EQ(length(b->velocity), 0.0f);
    }
}

} // namespace
} // namespace Vantor
