/*
 * Tests the contact generators pair by pair, then one whole collision pass. A generator compares
 * two shapes, appends contacts at the cursor in the collision data and returns how many it wrote;
 * the cursor moves on, so later calls in a test land behind earlier ones unless the data is reset.
 * Bodies and colliders come from small helpers that copy the pose at that moment. Positions are
 * simple enough to work out each depth, normal and contact point by hand.
 */
#include "simulation/collision_detection.h"
#include "simulation/math_functions.h"

#include "simulation/expect_near.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace Vantor {
namespace {

using Testing::expectNear;

constexpr float pi = std::numbers::pi_v<float>;

// The derived data is computed last, since the collider helpers read the transform made from
// position and orientation. A mass of 0 makes the body static.
RigidBody body(float3 position, float mass = 1.0f, Quaternion orientation = {}) {
    RigidBody b(position);
    b.setMass(mass);
    b.setOrientation(orientation);
    b.calculateDerivedData();
    return b;
}

// Keeps a pointer to the body but copies its transform: the body has to outlive the collider, and
// moving it later does not move the shape.
CollisionSphere sphereOn(RigidBody& b, float radius = 1.0f) {
    CollisionSphere s;
    s.body = &b;
    s.radius = radius;
    s.transform = b.transform;
    return s;
}

CollisionBox boxOn(RigidBody& b, float3 halfSize) {
    CollisionBox box;
    box.body = &b;
    box.halfSize = halfSize;
    box.transform = b.transform;
    return box;
}

// Expects an axis of unit length; another length would scale the sine part and give a different
// angle.
Quaternion about(float3 axis, float angle) {
    const float s = std::sin(angle / 2);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
}

class CollisionTest : public ::testing::Test {
protected:
    CollisionTest() {
        data.reset(contacts.data(), static_cast<int32_t>(contacts.size()));
        data.friction = 0.8f;
        data.restitution = 0.3f;
    }
    // The collision data points into this buffer, so its size stays fixed during a test. Sixteen
    // entries leave room for the few contacts a test writes between resets.
    std::vector<Contact> contacts = std::vector<Contact>(16);
    CollisionData data;
    // Upward normal and offset -1: the surface lies at y = -1, with the solid side below it.
    const CollisionPlane floor{{0, 1, 0}, -1.0f};
};

TEST_F(CollisionTest, SphereAgainstHalfSpaceAndTwoSidedPlane) {
    RigidBody ball = body({3, -0.5f, 4});
    // The ball's lowest point is at -0.5 - 1 = -1.5, half a unit under the floor. The contact
    // point is the centre dropped onto the plane, not that lowest point.
    ASSERT_EQ(sphereAndHalfSpace(sphereOn(ball), floor, data), 1u);
    const Contact& c = contacts[0];
    EXPECT_FLOAT_EQ(c.penetration, 0.5f);
    expectNear(c.contactPoint, {3, -1, 4});
    expectNear(c.contactNormal, {0, 1, 0});
    EXPECT_EQ(c.bodies[0], &ball);
    EXPECT_EQ(c.bodies[1], nullptr);
    EXPECT_FLOAT_EQ(c.friction, 0.8f);
    EXPECT_FLOAT_EQ(c.restitution, 0.3f);
    EXPECT_EQ(data.contactCount, 1u);
    // Count, room left and write position have to move together: 1 used of 16 leaves 15, and the
    // next contact goes to index 1.
    EXPECT_EQ(data.contactsLeft, 15);
    EXPECT_EQ(data.nextContact, &contacts[1]);

    RigidBody high = body({0, 0.5f, 0});
    RigidBody fixed = body({0, -0.5f, 0}, 0.0f);
    EXPECT_EQ(sphereAndHalfSpace(sphereOn(high), floor, data), 0u);
    // This ball overlaps as deeply as the first one, but it is static, so there is nothing to
    // push.
    EXPECT_EQ(sphereAndHalfSpace(sphereOn(fixed), floor, data), 0u);

    // Two-sided: a centre just below the plane is pushed down.
    RigidBody under = body({0, -1.25f, 0});
    // The centre is 0.25 below the plane, so the nearer way out is down, by 1 - 0.25 = 0.75. The
    // result is at index 1, behind the contact from the start of the test.
    ASSERT_EQ(sphereAndTruePlane(sphereOn(under), floor, data), 1u);
    expectNear(contacts[1].contactNormal, {0, -1, 0});
    EXPECT_FLOAT_EQ(contacts[1].penetration, 0.75f);
    expectNear(contacts[1].contactPoint, {0, -1, 0});
}

TEST_F(CollisionTest, BoxRestingOnHalfSpaceTouchesWithItsFourLowerCorners) {
    RigidBody crate = body({0, -0.6f, 0});
    const CollisionBox box = boxOn(crate, {0.5f, 0.5f, 0.5f});
    // The lower face is at -0.6 - 0.5 = -1.1, which is 0.1 under the floor. Only the four corners
    // below the plane give contacts, in the order the table lists them.
    ASSERT_EQ(boxAndHalfSpace(box, floor, data), 4u);
    const float3 corners[4] = {
        {0.5f, -1.1f, 0.5f}, {-0.5f, -1.1f, 0.5f}, {0.5f, -1.1f, -0.5f}, {-0.5f, -1.1f, -0.5f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(contacts[i].penetration, 0.1f, 1e-5f);
        // The contact point is the corner carried onto the plane.
        expectNear(contacts[i].contactPoint, corners[i] + float3{0, 0.1f, 0});
    }

    // A full buffer stops the corners early.
    CollisionData small;
    // Writes to the same array through a cursor of its own with room for two. Once that is full, a
    // further call returns 0 instead of writing past the limit.
    small.reset(contacts.data(), 2);
    EXPECT_EQ(boxAndHalfSpace(box, floor, small), 2u);
    EXPECT_EQ(small.contactsLeft, 0);
    EXPECT_EQ(boxAndHalfSpace(box, floor, small), 0u);
}

TEST_F(CollisionTest, SpheresOverlapAlongTheLineOfCentres) {
    RigidBody first = body({1.5f, 0, 0}), second = body({0, 0, 0});
    // The radii add up to 2 and the centres are 1.5 apart, so the overlap is 0.5. The normal
    // points from the second sphere to the first, and the contact lies midway between the centres.
    ASSERT_EQ(sphereAndSphere(sphereOn(first), sphereOn(second), data), 1u);
    EXPECT_FLOAT_EQ(contacts[0].penetration, 0.5f);
    expectNear(contacts[0].contactNormal, {1, 0, 0});
    expectNear(contacts[0].contactPoint, {0.75f, 0, 0});
    EXPECT_EQ(contacts[0].bodies[0], &first);
    EXPECT_EQ(contacts[0].bodies[1], &second);

    RigidBody apart = body({2.5f, 0, 0}), same = body({0, 0, 0});
    EXPECT_EQ(sphereAndSphere(sphereOn(apart), sphereOn(second), data), 0u);
    // With both centres in one place there is no direction to separate along; no contact is made
    // rather than one with an undefined normal.
    EXPECT_EQ(sphereAndSphere(sphereOn(same), sphereOn(second), data), 0u) << "coincident";
}

TEST_F(CollisionTest, StaticPairsNeverTouchAndStaticBodiesAreStoredAsNone) {
    RigidBody a = body({0, 0, 0}, 0.0f), b = body({0.5f, 0, 0}, 0.0f);
    EXPECT_EQ(sphereAndSphere(sphereOn(a), sphereOn(b), data), 0u);
    EXPECT_EQ(boxAndSphere(boxOn(a, {1, 1, 1}), sphereOn(b), data), 0u);
    EXPECT_EQ(boxAndBox(boxOn(a, {1, 1, 1}), boxOn(b, {1, 1, 1}), data), 0u);
    EXPECT_EQ(data.contactCount, 0u);

    RigidBody moving = body({0, 1.9f, 0});
    ASSERT_EQ(boxAndBox(boxOn(a, {1, 1, 1}), boxOn(moving, {1, 1, 1}), data), 4u);
    // The static box keeps its slot, which is simply null. The bodies are not swapped, so the
    // normal still refers to the order of the arguments.
    EXPECT_EQ(contacts[0].bodies[0], nullptr);
    EXPECT_EQ(contacts[0].bodies[1], &moving);
}

TEST_F(CollisionTest, BoxAndSphereFromOutsideAndFromInside) {
    RigidBody crate = body({0, 0, 0}), ball = body({1.8f, 0.2f, 0});
    // The point of the box nearest to the centre is (1, 0.2, 0), 0.8 away, which leaves 1 - 0.8 =
    // 0.2 of overlap.
    ASSERT_EQ(boxAndSphere(boxOn(crate, {1, 1, 1}), sphereOn(ball), data), 1u);
    EXPECT_NEAR(contacts[0].penetration, 0.2f, 1e-5f);
    expectNear(contacts[0].contactNormal, {-1, 0, 0}); // from the sphere toward the box
    expectNear(contacts[0].contactPoint, {1, 0.2f, 0});
    EXPECT_EQ(contacts[0].bodies[0], &crate);

    RigidBody far = body({2.5f, 0, 0});
    EXPECT_EQ(boxAndSphere(boxOn(crate, {1, 1, 1}), sphereOn(far), data), 0u);

    // A sphere centre inside the box leaves through the nearest face with a usable normal.
    RigidBody inside = body({0.2f, 0.7f, 0.1f});
    // The centre is 0.8, 0.3 and 0.9 from the nearest x, y and z faces, so it leaves through the
    // top. The depth is the radius plus the way to that face: 1 + 0.3 = 1.3.
    ASSERT_EQ(boxAndSphere(boxOn(crate, {1, 1, 1}), sphereOn(inside), data), 1u);
    expectNear(contacts[1].contactNormal, {0, -1, 0});
    EXPECT_NEAR(contacts[1].penetration, 1.3f, 1e-5f);
    expectNear(contacts[1].contactPoint, {0.2f, 1, 0.1f});
}

TEST_F(CollisionTest, BoxesByFaceAndByEdge) {
    // Separated along the first box's x axis.
    RigidBody left = body({0, 0, 0}), right = body({2.5f, 0, 0});
    EXPECT_EQ(boxAndBox(boxOn(left, {1, 1, 1}), boxOn(right, {1, 1, 1}), data), 0u);

    // Two sits 0.1 deep on one's top face, turned a little about y: its lower face, clipped
    // to one's top face, touches at four points (the clipped octagon reduced to four).
    RigidBody bottom = body({0, 0, 0}), top = body({0.2f, 1.9f, 0}, 1.0f, about({0, 1, 0}, 0.3f));
    ASSERT_EQ(boxAndBox(boxOn(bottom, {1, 1, 1}), boxOn(top, {1, 1, 1}), data), 4u);
    for (int i = 0; i < 4; ++i) {
        const Contact& face = contacts[i];
        expectNear(face.contactNormal, {0, -1, 0});
        EXPECT_NEAR(face.penetration, 0.1f, 1e-5f);
        EXPECT_NEAR(face.contactPoint.y, 0.9f, 1e-5f); // on the top box's lower face
        EXPECT_LE(std::abs(face.contactPoint.x), 1.0f + 1e-5f) << "inside the lower box's face";
        EXPECT_LE(std::abs(face.contactPoint.z), 1.0f + 1e-5f);
        EXPECT_EQ(face.bodies[0], &bottom);
        EXPECT_EQ(face.bodies[1], &top);
    }
    // Starts again at the first entry, because the edge case below reads contacts[0].
    data.reset(contacts.data(), static_cast<int32_t>(contacts.size()));

    // One stands on an edge along x, two on an edge along z just above it: the edges cross.
    const float reach = std::sqrt(2.0f);
    RigidBody lower = body({0, 0, 0}, 1.0f, about({1, 0, 0}, pi / 4));
    // Turned by 45 degrees, each box reaches sqrt(2) from its centre to an edge. Placing the
    // centres 2 * sqrt(2) - 0.05 apart makes the two edges overlap by 0.05, with the contact
    // midway at sqrt(2) - 0.025.
    RigidBody upper = body({0, 2 * reach - 0.05f, 0}, 1.0f, about({0, 0, 1}, pi / 4));
    ASSERT_EQ(boxAndBox(boxOn(lower, {1, 1, 1}), boxOn(upper, {1, 1, 1}), data), 1u);
    const Contact& edge = contacts[0];
    expectNear(edge.contactNormal, {0, -1, 0}, 1e-4f);
    EXPECT_NEAR(edge.penetration, 0.05f, 1e-4f);
    expectNear(edge.contactPoint, {0, reach - 0.025f, 0}, 1e-3f);
}

TEST_F(CollisionTest, StackedBoxesTouchAtTheCornersOfTheirOverlap) {
    // The upper box is offset by (0.1, 0.05) and 0.01 deep: whichever box is passed first, the
    // contacts are the four corners of the overlapping square, normal toward the first box.
    RigidBody lower = body({0, 0, 0}), upper = body({0.1f, 0.99f, 0.05f});
    const CollisionBox lowerBox = boxOn(lower, {0.5f, 0.5f, 0.5f});
    const CollisionBox upperBox = boxOn(upper, {0.5f, 0.5f, 0.5f});
    struct Case {
        const CollisionBox* one;
        const CollisionBox* two;
        float3 normal;
    };
    for (const Case& test :
         {Case{&upperBox, &lowerBox, {0, 1, 0}}, Case{&lowerBox, &upperBox, {0, -1, 0}}}) {
        data.reset(contacts.data(), static_cast<int32_t>(contacts.size()));
        ASSERT_EQ(boxAndBox(*test.one, *test.two, data), 4u);
        // Starts outside the range of possible contact points, so the first one replaces both
        // limits. Only x and z are gathered; y is set to 0.
        float3 low{1, 1, 1}, high{-1, -1, -1};
        for (int i = 0; i < 4; ++i) {
            expectNear(contacts[i].contactNormal, test.normal);
            EXPECT_NEAR(contacts[i].penetration, 0.01f, 1e-5f);
            EXPECT_EQ(contacts[i].bodies[0], test.one->body);
            low = {std::min(low.x, contacts[i].contactPoint.x), 0,
                   std::min(low.z, contacts[i].contactPoint.z)};
            high = {std::max(high.x, contacts[i].contactPoint.x), 0,
                    std::max(high.z, contacts[i].contactPoint.z)};
        }
        // The upper box covers x from -0.4 to 0.6 and z from -0.45 to 0.55, the lower one -0.5 to
        // 0.5 in both. What they share runs from (-0.4, -0.45) to (0.5, 0.5).
        expectNear(low, {-0.4f, 0, -0.45f});
        expectNear(high, {0.5f, 0, 0.5f});
    }

    // A buffer with room for two keeps two.
    CollisionData small;
    small.reset(contacts.data(), 2);
    // Four corners are available here; the generator must stop at the room that is left.
    EXPECT_EQ(boxAndBox(upperBox, lowerBox, small), 2u);
    EXPECT_EQ(small.contactsLeft, 0);
}

TEST_F(CollisionTest, BoxesTiltedAHairStillMeetFaceToFace) {
    // Tilted 0.02 rad and turned 0.1 rad, an edge pair of these boxes overlaps a hair less than
    // the faces do; the contact must still be the face patch, not a single edge point.
    Quaternion tilted = about({0, 1, 0}, 0.1f);
    quaternionMultiply(tilted, about({1, 0, 0}, 0.02f));
    RigidBody lower = body({0, 0, 0}), upper = body({0.05f, 0.99f, -0.03f}, 1.0f, tilted);
    const uint32_t written =
        boxAndBox(boxOn(upper, {0.5f, 0.5f, 0.5f}), boxOn(lower, {0.5f, 0.5f, 0.5f}), data);
    // Crossing edges give a single contact, so two or more already point to a face. The nearly
    // vertical normal confirms it for each one.
    EXPECT_GE(written, 2u);
    for (uint32_t i = 0; i < written; ++i)
        EXPECT_GT(std::abs(contacts[i].contactNormal.y), 0.999f) << "a face normal";
}

TEST(CollisionPassTest, RefreshesPosesResolvesAndEmptiesTheBuffer) {
    auto world = std::make_unique<CollisionWorld>(0.8f, 0.3f, 0.1f, ContactResolver(100, 100));
    RigidBody ball = body({0, -0.2f, 0});
    ball.setAwake(true);
    world->halfSpaces.push_back({{0, 1, 0}, -1.0f});
    CollisionSphere collider;
    collider.body = &ball;
    // The collider sits 0.5 above its body, so the two checks below can only hold if the pass
    // combines the offset with the body's current pose.
    collider.offset = Matrix3x4::translation(0, 0.5f, 0);
    collider.radius = 1.0f;
    world->sphereColliders.push_back(collider);

    collisionPass(*world, 1.0f / 60.0f);
    // Offset 0.5 up: the collider starts 0.3 above the plane, no contact.
    EXPECT_FLOAT_EQ(world->sphereColliders[0].transform.m[1][3], 0.3f);
    EXPECT_FLOAT_EQ(ball.position.y, -0.2f);

    ball.position.y = -1.0f;
    // The position was written directly, so the body's transform has to be rebuilt before the pass
    // derives the collider's pose from it.
    ball.calculateDerivedData();
    collisionPass(*world, 1.0f / 60.0f);
    // The collider's centre is at -0.5 and its bottom at -1.5, half a unit too deep. Lifting the
    // body from -1 to -0.5 clears it; the tolerance leaves room for the little overlap that the
    // resolver accepts.
    EXPECT_NEAR(ball.position.y, -0.5f, 0.011f) << "pushed out of the floor";
    // The contacts are used up within the pass: count, room and cursor are back at their starting
    // values, ready for the next frame.
    EXPECT_EQ(world->data.contactCount, 0u);
    EXPECT_EQ(world->data.contactsLeft, CollisionWorld::initialContacts);
    EXPECT_EQ(world->data.nextContact, world->contacts.data());
}

} // namespace
} // namespace Vantor
