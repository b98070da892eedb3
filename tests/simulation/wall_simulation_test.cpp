/*
 * Runs the demo's box wall for ten simulated seconds at a time and judges the outcome by coarse
 * bounds rather than exact positions. One test throws a ball at the wall from three places and
 * expects boxes to fall, the energy to drain and everything to sleep; the other wakes an untouched
 * wall and reports how far it sags. Both go through a shared runner that checks the bodies after
 * every frame.
 */
#include "simulation/demo_physics_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>

namespace Vantor::Testing {
namespace {

constexpr float frameTime = 1.0f / 60.0f;
constexpr int tenSeconds = 600;

// One NaN or infinity in the state spreads through later contacts, so every component is looked
// at, not only the position.
bool finite(const RigidBody& b) {
    const float values[] = {b.position.x,        b.position.y,        b.position.z,
                            b.velocity.x,        b.velocity.y,        b.velocity.z,
                            b.angularVelocity.x, b.angularVelocity.y, b.angularVelocity.z,
                            b.orientation.x,     b.orientation.y,     b.orientation.z,
                            b.orientation.w};
    return std::all_of(std::begin(values), std::end(values),
                       [](float v) { return std::isfinite(v); });
}

// Runs ten seconds and checks every frame that no body is corrupted or has its centre below
// the floor y = -1 (fast boxes may dip into the floor for a frame, but never through it).
void runTenSeconds(DemoPhysicsScene& scene, const std::function<void(int)>& afterFrame = {}) {
    for (int frame = 0; frame < tenSeconds; ++frame) {
        scene.frame(frameTime);
        // The callback is optional, and an empty std::function would throw when called. It
        // receives the number of frames completed, so 60 means one second.
        if (afterFrame)
            afterFrame(frame + 1);
        for (RigidBody* b : scene.bodies()) {
            // A failed ASSERT only returns from this function. Callers wrap the call in
            // ASSERT_NO_FATAL_FAILURE so that they stop as well.
            ASSERT_TRUE(finite(*b)) << "frame " << frame;
            ASSERT_GT(b->position.y, -1.0f) << "through the floor in frame " << frame;
        }
    }
}

// Needs a body with a non-zero inverse mass, since both mass and inertia are recovered by
// division. A mass of 2 at 3 units/s without spin gives 0.5 * 2 * 9 = 9.
float kineticEnergy(const RigidBody& b) {
    const float mass = 1.0f / b.inverseMass;
    // Cubes and balls: the same inertia about every axis.
    const float inertia = 1.0f / b.inverseInertiaTensor.m[0][0];
    return 0.5f * mass * lengthSquared(b.velocity) +
           0.5f * inertia * lengthSquared(b.angularVelocity);
}

bool allAsleep(DemoPhysicsScene& scene) {
    const std::vector<RigidBody*> bodies = scene.bodies();
    return std::none_of(bodies.begin(), bodies.end(), [](RigidBody* b) { return b->isAwake; });
}

TEST(WallSimulationTest, TheBallKnocksBoxesDownAndTheRubbleComesToRest) {
    struct Throw {
        const char* name;
        float3 from;
        float3 direction;
    };
    // From 15 units in front of the wall, a little upward: at its middle, low, and high and
    // across the wall.
    const Throw throws[] = {{"middle", {0, 4, 3.5f}, {1, 0.3f, 0}},
                            {"low", {0, 2, 0}, {1, 0.3f, 0}},
                            {"high across", {0, 6, -2}, {1, 0.2f, 0.1f}}};
    for (const Throw& thrown : throws) {
        SCOPED_TRACE(thrown.name);
        // Each throw gets a fresh scene, so rubble from the last one cannot affect the next.
        auto scene = std::make_unique<DemoPhysicsScene>();
        scene->addWall();
        scene->addProjectile({-15, 0, 0});
        // Taken before the first frame; later positions are compared with these by index, so the
        // order of the wall must not change.
        std::vector<float3> start;
        for (RigidBody* b : scene->wall)
            start.push_back(b->position);
        scene->throwProjectile(thrown.from, thrown.direction);
        // Measured before any frame runs, while the ball still has all the energy of the throw.
        const float thrownEnergy = kineticEnergy(*scene->projectile);
        ASSERT_NO_FATAL_FAILURE(runTenSeconds(*scene));

        int displaced = 0, fallen = 0;
        for (size_t i = 0; i < scene->wall.size(); ++i) {
            const float3 moved = scene->wall[i]->position - start[i];
            // Each comparison adds 0 or 1. A box that dropped 0.95 straight down counts as both
            // displaced and fallen; one pushed 0.6 sideways counts only as displaced.
            displaced += length(moved) > 0.5f;
            fallen += moved.y < -0.9f;
        }
        EXPECT_GE(displaced, 10);
        EXPECT_GE(fallen, 5);

        // After ten seconds the bodies still awake are settling: none flies or tumbles, and the
        // energy thrown is all but gone.
        float remainingEnergy = 0.0f, fastest = 0.0f, fastestTurn = 0.0f;
        int awake = 0;
        for (RigidBody* b : scene->bodies()) {
            if (!b->isAwake)
                continue;
            ++awake;
            remainingEnergy += kineticEnergy(*b);
            fastest = std::max(fastest, length(b->velocity));
            fastestTurn = std::max(fastestTurn, length(b->angularVelocity));
            // Stricter than the limit during the run: with the floor at -1, a body still awake
            // must have its centre at least 0.45 above it.
            EXPECT_GT(b->position.y, -0.55f) << "resting in the floor";
        }
        EXPECT_LT(fastest, 1.0f);
        EXPECT_LT(fastestTurn, 1.0f);
        EXPECT_LT(remainingEnergy, 0.01f * thrownEnergy);

        // And they fall asleep: a pile's bodies do not keep waking one another.
        int extraFrames = 0;
        // Sleep is tested before each frame, so a pile already at rest runs none. The limit of 300
        // frames adds five seconds to the ten.
        while (!allAsleep(*scene) && extraFrames < 5 * 60) {
            scene->frame(frameTime);
            ++extraFrames;
        }
        EXPECT_TRUE(allAsleep(*scene)) << "still awake 15 s after the throw";
        std::cout << "Ball test, " << thrown.name << ": " << displaced << " boxes displaced, "
                  << fallen << " fell; after 10 s " << awake << " bodies awake, the fastest at "
                  << fastest << " units/s and " << fastestTurn << " rad/s, with " << remainingEnergy
                  << " J of the thrown " << thrownEnergy << " J; all asleep after "
                  << 10.0f + extraFrames * frameTime << " s\n";
    }
}

TEST(WallSimulationTest, AWallWokenAtStartSags) {
    auto scene = std::make_unique<DemoPhysicsScene>();
    scene->addWall();
    // Left asleep, the wall would not be integrated and could not sag.
    for (RigidBody* b : scene->wall)
        b->setAwake(true);
    std::vector<float3> start;
    for (RigidBody* b : scene->wall)
        start.push_back(b->position);
    auto topRowDrop = [&] {
        // The boxes are stored row by row from the bottom, so the last wallColumns entries are the
        // top row. With 5 rows of 6, for example, it would start at index 24.
        constexpr int firstTop = (DemoPhysicsScene::wallRows - 1) * DemoPhysicsScene::wallColumns;
        float drop = 0.0f;
        // Start minus current height, so sinking counts as positive.
        for (size_t i = firstTop; i < scene->wall.size(); ++i)
            drop += start[i].y - scene->wall[i]->position.y;
        return drop / static_cast<float>(DemoPhysicsScene::wallColumns);
    };
    std::ostringstream timeline;
    ASSERT_NO_FATAL_FAILURE(runTenSeconds(*scene, [&](int frame) {
        // Samples at 0.25, 0.5, 1, 2 and 5 seconds; the value at ten seconds is taken after the
        // run.
        if (frame == 15 || frame == 30 || frame == 60 || frame == 120 || frame == 300)
            timeline << frame * frameTime << " s: " << topRowDrop() << ", ";
    }));

    // How far the wall sags is reported, not judged.
    float largestDrop = 0.0f, largestShift = 0.0f;
    int awake = 0;
    for (size_t i = 0; i < scene->wall.size(); ++i) {
        const float3 moved = scene->wall[i]->position - start[i];
        // The maximum starts at 0, so a wall that only rose would report no drop.
        largestDrop = std::max(largestDrop, -moved.y);
        largestShift = std::max(largestShift, std::sqrt(moved.x * moved.x + moved.z * moved.z));
        awake += scene->wall[i]->isAwake;
    }
    const float topDrop = topRowDrop();
    std::cout << "Woken wall, mean drop of the top row after " << timeline.str()
              << "10 s: " << topDrop << "; largest drop " << largestDrop
              << ", largest sideways shift " << largestShift << ", " << awake << " boxes awake\n";
    // Recorded properties go into the test's XML report, where runs can be compared.
    RecordProperty("topRowMeanDrop", std::to_string(topDrop));
    RecordProperty("largestDrop", std::to_string(largestDrop));
    RecordProperty("largestSidewaysShift", std::to_string(largestShift));
}

} // namespace
} // namespace Vantor::Testing
