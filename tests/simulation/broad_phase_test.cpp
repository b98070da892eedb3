#include "simulation/collision_detection.h"
#include "simulation/math_functions.h"

#include "platform/system/log.h"
#include "simulation/demo_physics_scene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace Vantor::Testing {
namespace {

constexpr float frameTime = 1.0f / 60.0f;
constexpr float restingDrift = 0.005f;

// The physics sub-steps of a frame, without its collision pass.
void integrate(DemoPhysicsScene& scene) {
    for (int i = 0; i < 2; ++i) {
        scene.physicsSystem.physicsStep(scene, frameTime / 2);
        for (RigidBody& b : scene.crates)
            b.integrate(frameTime / 2);
    }
}

// Every test of every pair, in the order and with the contacts of testing all pairs.
std::vector<Contact> allPairsContacts(const CollisionWorld& world) {
    std::vector<Contact> buffer(1 << 16);
    CollisionData data;
    data.reset(buffer.data(), static_cast<int32_t>(buffer.size()));
    data.friction = world.data.friction;
    data.restitution = world.data.restitution;
    const auto& spheres = world.sphereColliders;
    const auto& boxes = world.boxColliders;
    for (const CollisionPlane& plane : world.halfSpaces) {
        for (const CollisionSphere& sphere : spheres)
            sphereAndHalfSpace(sphere, plane, data);
        for (const CollisionBox& box : boxes)
            boxAndHalfSpace(box, plane, data);
    }
    for (const CollisionPlane& plane : world.planes)
        for (const CollisionSphere& sphere : spheres)
            sphereAndTruePlane(sphere, plane, data);
    for (size_t i = 0; i < spheres.size(); ++i) {
        for (size_t j = i + 1; j < spheres.size(); ++j)
            sphereAndSphere(spheres[j], spheres[i], data);
        for (const CollisionBox& box : boxes)
            boxAndSphere(box, spheres[i], data);
    }
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
            boxAndBox(boxes[j], boxes[i], data);
    buffer.resize(data.contactCount);
    return buffer;
}

bool same(float3 a, float3 b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool sameContact(const Contact& a, const Contact& b) {
    return a.bodies[0] == b.bodies[0] && a.bodies[1] == b.bodies[1] &&
           same(a.contactPoint, b.contactPoint) && same(a.contactNormal, b.contactNormal) &&
           a.penetration == b.penetration;
}

// The contacts the world detects for its colliders' current poses; the buffer is emptied.
std::vector<Contact> detected(CollisionWorld& world) {
    refreshColliderPoses(world);
    detectContacts(world);
    std::vector<Contact> found(world.data.contactArray,
                               world.data.contactArray + world.data.contactCount);
    world.clearContacts();
    return found;
}

// The world's contacts are all-pairs testing's, in its order, less contacts that the resolver
// would leave alone, or nearly: between bodies that are both at rest (asleep or static), no
// deeper than the position epsilon and a little drift. Returns how many were left out.
int expectAllPairsLessRestingOnes(CollisionWorld& world) {
    const std::vector<Contact> found = detected(world);
    const std::vector<Contact> reference = allPairsContacts(world);
    size_t next = 0;
    int leftOut = 0;
    for (const Contact& c : reference) {
        if (next < found.size() && sameContact(c, found[next])) {
            ++next;
            continue;
        }
        ++leftOut;
        for (const RigidBody* b : c.bodies)
            EXPECT_FALSE(b && b->isAwake) << "a contact of an awake body left out";
        // A body falls asleep after the resolver's last push: its final step may take it up to
        // a few millimetres further in.
        EXPECT_LE(c.penetration, world.resolver.positionEpsilon + restingDrift)
            << "a resting overlap left out";
    }
    EXPECT_EQ(next, found.size()) << "contacts that all-pairs testing does not find, or in "
                                     "another order";
    return leftOut;
}

// Spheres and boxes of all sizes and turns crowded over a floor, all awake, every seventh static.
struct RandomScene {
    explicit RandomScene(unsigned seed) : world(0.8f, 0.3f, 0.1f, ContactResolver(32768, 32768)) {
        world.halfSpaces.push_back({{0, 1, 0}, -1.0f});
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f), size(0.2f, 1.2f);
        for (int k = 0; k < 120; ++k) {
            RigidBody& b =
                bodies.emplace_back(float3{4 * unit(random), 2 * unit(random), 4 * unit(random)});
            b.setMass(k % 7 == 0 ? 0.0f : 1.0f);
            b.setOrientation({unit(random), unit(random), unit(random), unit(random)});
            b.calculateDerivedData();
            b.setAwake(true);
            if (k % 3 == 0) {
                CollisionSphere sphere;
                sphere.body = &b;
                sphere.radius = size(random);
                world.sphereColliders.push_back(sphere);
            } else {
                CollisionBox box;
                box.body = &b;
                box.halfSize = {size(random), size(random), size(random)};
                world.boxColliders.push_back(box);
            }
        }
    }
    std::deque<RigidBody> bodies;
    CollisionWorld world;
};

TEST(BroadPhaseTest, AwakeCrowdsGiveExactlyTheContactsOfAllPairsTesting) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(seed);
        RandomScene scene(seed);
        const std::vector<Contact> found = detected(scene.world);
        const std::vector<Contact> reference = allPairsContacts(scene.world);
        ASSERT_GT(reference.size(), 100u) << "a crowd whose colliders touch";
        ASSERT_EQ(found.size(), reference.size());
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_TRUE(sameContact(found[i], reference[i])) << "contact " << i;
    }
}

TEST(BroadPhaseTest, TheDemoWallAndThrowLeaveOutOnlyRestingContacts) {
    struct Case {
        const char* name;
        bool wakeWall;
    };
    for (const Case& test : {Case{"the throw", false}, Case{"the wall woken", true}}) {
        SCOPED_TRACE(test.name);
        auto scene = std::make_unique<DemoPhysicsScene>();
        scene->addOtherBodies();
        scene->addWall();
        if (test.wakeWall)
            for (RigidBody* b : scene->wall)
                b->setAwake(true);
        else
            scene->throwProjectile({0, 4, 3.5f}, {1, 0.3f, 0});
        int leftOut = 0;
        for (int frame = 0; frame < 180; ++frame) {
            integrate(*scene);
            ASSERT_NO_FATAL_FAILURE(leftOut += expectAllPairsLessRestingOnes(*scene->world));
            collisionPass(*scene->world, frameTime);
        }
        EXPECT_GT(leftOut, 0) << "resting contacts cost nothing";
    }
}

TEST(ContactBufferTest, FramesNeedingMoreThanTheInitialBufferKeepEveryContact) {
    DemoPhysicsScene scene;
    scene.addDroppedPile(500, 3);
    int largeFrames = 0;
    for (int frame = 0; frame < 240 && largeFrames < 3; ++frame) {
        integrate(scene);
        refreshColliderPoses(*scene.world);
        if (allPairsContacts(*scene.world).size() > CollisionWorld::initialContacts) {
            ++largeFrames;
            ASSERT_NO_FATAL_FAILURE(expectAllPairsLessRestingOnes(*scene.world));
        }
        collisionPass(*scene.world, frameTime);
    }
    EXPECT_GT(largeFrames, 0);
}

// With the fixed buffer of 2048 contacts, a thousand crates lost contacts every frame: thousands
// of pairs sank more than 5 cm into each other. The pile takes about 20 s to come to rest (the
// resolver's sweeps converge slowly on it), so this checks what holds while it settles.
TEST(PileTest, AThousandDroppedCratesStaySolidOnTheFloor) {
    DemoPhysicsScene scene;
    scene.addDroppedPile(1000, 3);
    for (int frame = 0; frame < 300; ++frame)
        scene.frame(frameTime);
    EXPECT_EQ(scene.centresBelowFloor(), 0);
    EXPECT_EQ(scene.pairsOverlappingMoreThan(0.1f), 0);
    std::cout << "Pile of 1000 after 5 s: " << scene.awakeCount() << " awake, "
              << scene.pairsOverlappingMoreThan(0.03f) << " pairs overlapping more than 3 cm\n";
}

// Five hundred crates dropped in a heap settle and fall asleep (in about 15 s) with no pair sunk
// into another deeper than the resolver's position tolerance plus half a centimetre.
TEST(PileTest, FiveHundredDroppedCratesComeToRestWithoutSinking) {
    DemoPhysicsScene scene;
    scene.addDroppedPile(500, 3);
    constexpr float positionEpsilon = 0.01f;
    for (int frame = 0; frame < 60 * 30 && scene.awakeCount() > 0; ++frame)
        scene.frame(frameTime);
    EXPECT_EQ(scene.awakeCount(), 0);
    EXPECT_EQ(scene.centresBelowFloor(), 0);
    EXPECT_EQ(scene.pairsOverlappingMoreThan(positionEpsilon + 0.005f), 0);
}

TEST(ContactBufferTest, AReachedLimitIsOneLogLinePerFrame) {
    const std::string path = ::testing::TempDir() + "contact_limit.log";
    std::remove(path.c_str());
    Log log;
    log.open(path);
    setErrorLog(&log);
    DemoPhysicsScene scene;
    scene.addDroppedPile(64, 3);
    scene.world->contactLimit = 16;
    scene.world->clearContacts();
    for (int frame = 0; frame < 90; ++frame)
        scene.frame(frameTime);
    setErrorLog(nullptr);
    log.close();
    std::ifstream in(path);
    int lines = 0;
    for (std::string line; std::getline(in, line);)
        lines += line.find("contact buffer is full") != std::string::npos;
    EXPECT_GT(lines, 0);
    EXPECT_LE(lines, 90);
    EXPECT_LE(scene.world->lastContactCount, 16u);
}

} // namespace
} // namespace Vantor::Testing
