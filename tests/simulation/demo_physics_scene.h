#pragma once

// The rigid bodies and colliders of the demonstration scene without its models: the wall of
// 192 stacked boxes and, optionally, the other 44 bodies, over the five half-spaces of the
// floor. Shared by the simulation tests and the physics benchmarks.

#include "entities/component_factory.h"
#include "scenes/physics_system.h"
#include "scenes/scene.h"
#include "simulation/collision_detection.h"
#include "simulation/math_functions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace Vantor::Testing {

class DemoPhysicsScene : public Scene {
public:
    static constexpr float poundsToKilograms = 0.453592f;
    static constexpr int wallColumns = 16;
    static constexpr int wallRows = 12;

    DemoPhysicsScene()
        : Scene(64), transforms(&eventManager), physics(&eventManager),
          world(std::make_unique<CollisionWorld>(0.8f, 0.3f, 0.1f,
                                                 ContactResolver(32768, 32768, 0.01f, 0.01f))) {
        world->halfSpaces = {{{0, 1, 0}, -1.0f},
                             {{0, 0, -1}, -150.0f},
                             {{0, 0, 1}, -150.0f},
                             {{-1, 0, 0}, -150.0f},
                             {{1, 0, 0}, -150.0f}};
    }

    bool initialize() override { return true; }
    // The scene update's share of physics: one collision pass with the frame time.
    void update(float dt) override { collisionPass(*world, dt); }
    bool teardown() override { return true; }

    // One frame as the frame loop runs it: the physics sub-steps, then the scene update.
    void frame(float dt, int subSteps = 2) {
        const float step = dt / static_cast<float>(subSteps);
        for (int i = 0; i < subSteps; ++i) {
            physicsSystem.physicsStep(*this, step);
            for (RigidBody& b : crates)
                b.integrate(step);
        }
        update(dt);
    }

    // 16 columns along z and 12 rows of 1 x 1 x 1 boxes of mass 20, 0.0125 apart, the lowest
    // row 0.0125 above the floor, all asleep.
    void addWall() {
        for (int k = 0; k < wallColumns * wallRows; ++k) {
            const float row = static_cast<float>(k / wallColumns + 1);
            const float column = static_cast<float>(k % wallColumns);
            RigidBody& b = addBox({15, 1.0125f * row - 1.5f, 1.0125f * column - 4}, 20.0f,
                                  {1, 1, 1}, 0.95f, 0.8f);
            wall.push_back(&b);
        }
    }

    // The projectile of the demonstration: a 200 lb ball.
    RigidBody& addProjectile(float3 position) {
        RigidBody& b = addSphere(position, 200.0f * poundsToKilograms);
        projectile = &b;
        return b;
    }

    // Launches the projectile from a point along a direction at 15 units per second.
    void throwProjectile(float3 from, float3 direction) {
        const float len = std::sqrt(dot(direction, direction));
        projectile->position = from;
        projectile->velocity = direction * (15.0f / len);
        projectile->setAwake(true);
        projectile->calculateDerivedData();
    }

    // Every other body of the demonstration content, so that with the wall there are 236.
    void addOtherBodies() {
        constexpr float lb = poundsToKilograms;
        constexpr float quarterTurn = std::numbers::pi_v<float> / 4;
        addSphere({0, 0, -20}, 200 * lb);
        addProjectile({-15, 0, 0});
        addStatic({0, 1, -50}, {50, 2.5f, 2.5f});
        addStatic({0, 1, 50}, {50, 2.5f, 2.5f});
        addStatic({-50, 1, 0}, {2.5f, 2.5f, 50});
        addStatic({50, 1, 0}, {2.5f, 2.5f, 50});
        const Quaternion turned{0, std::sin(quarterTurn / 2), 0, std::cos(quarterTurn / 2)};
        addBox({5, 0, -15}, 100 * lb, {2, 2, 2}, 0.9f, 0.6f, turned);
        addBox({60, 0.02f, -35}, 30 * lb, {2, 2, 2}, 0.9f, 0.6f, turned);
        addSphere({0, 15, 15}, 150 * lb);
        addStaticBody({0, 3, -35});
        addStaticBody({40, 3, 35});
        addStatic({-50, 3.5f, 40}, {0.125f, 13.5f, 8});
        RigidBody& grid = addStaticBody({-43, 15.5f, 46.5f});
        addBoxCollider(grid, {8, 0.125f, 6.75f}, Matrix3x4::translation(0, 0, -6.75f));
        addCharacter({2, -1, -20});
        for (int row = 0; row < 2; ++row)
            for (int j = 0; j <= 10; ++j)
                addSphere(
                    {6.0f * static_cast<float>(row) - 88, 0, 2.5f * static_cast<float>(j) - 12},
                    80 * lb);
        for (float x : {5.0f, 0.0f, -5.0f})
            addBox({x, 3, -35}, 60 * lb, {2, 2, 2}, 0.9f, 0.6f);
        addBox({-80, 29, 40}, 320 * lb, {2, 60, 2}, 0.95f, 0.8f);
        addStatic({0, 4, -91.5f}, {40, 5, 1});
        addStatic({0, 4, -113.5f}, {40, 5, 1});
        addStatic({41, 4, -102.5f}, {1, 5, 12});
        addStatic({-41, 4, -102.5f}, {1, 5, 12});
    }

    // A box like the wall's, 1 x 1 x 1 of mass 20, asleep; a body without an entity, so that a
    // scene may hold more of them than the component pools.
    RigidBody& addCrate(float3 position, Quaternion orientation = {}) {
        RigidBody& b = crates.emplace_back(position);
        makeBox(b, 20.0f, {1, 1, 1}, 0.95f, 0.8f, orientation);
        return b;
    }

    // count crates lying asleep on the floor, one in each cell of a square grid of 3-unit cells
    // centred on the origin, shifted within their cells and turned about the vertical at random.
    void addScatteredCrates(int count, unsigned seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> shift(-0.9f, 0.9f),
            turn(0.0f, 2 * std::numbers::pi_v<float>);
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
        for (int k = 0; k < count; ++k) {
            const float x = 3.0f * static_cast<float>(k % side - side / 2) + shift(random);
            const float z = 3.0f * static_cast<float>(k / side - side / 2) + shift(random);
            const float angle = turn(random);
            addCrate({x, -0.4875f, z}, {0, std::sin(angle / 2), 0, std::cos(angle / 2)});
        }
    }

    // count crates dropped awake as a pile: layers of 8 x 8, 1.5 apart, the lowest 1 unit above
    // the floor, each tilted at random by up to 0.3 radians about an axis of its own.
    void addDroppedPile(int count, unsigned seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int k = 0; k < count; ++k) {
            const float3 at{1.5f * static_cast<float>(k % 8) - 5.25f,
                            1.5f * static_cast<float>(k / 64) + 0.5f,
                            1.5f * static_cast<float>(k / 8 % 8) - 5.25f};
            float3 axis{unit(random), unit(random), unit(random)};
            axis = lengthSquared(axis) < 0.01f ? float3{0, 1, 0} : normalize3(axis);
            const float half = 0.15f * unit(random);
            const float s = std::sin(half);
            RigidBody& b = addCrate(at, {axis.x * s, axis.y * s, axis.z * s, std::cos(half)});
            b.setAwake(true);
        }
    }

    // Pairs of box colliders whose deepest contact goes deeper than depth.
    int pairsOverlappingMoreThan(float depth) {
        std::array<Contact, 8> buffer;
        CollisionData data;
        int deep = 0;
        auto& boxes = world->boxColliders;
        for (CollisionBox& box : boxes)
            box.transform = box.body->transform * box.offset;
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                data.reset(buffer.data(), static_cast<int32_t>(buffer.size()));
                const uint32_t found = boxAndBox(boxes[j], boxes[i], data);
                float deepest = 0.0f;
                for (uint32_t k = 0; k < found; ++k)
                    deepest = std::max(deepest, buffer[k].penetration);
                deep += deepest > depth;
            }
        return deep;
    }

    // Movable bodies whose centre lies below the floor.
    int centresBelowFloor() {
        int below = 0;
        for (RigidBody* b : bodies())
            below += b->inverseMass != 0.0f && b->position.y < -1.0f;
        return below;
    }

    int awakeCount() {
        int awake = 0;
        for (RigidBody* b : bodies())
            awake += b->isAwake;
        return awake;
    }

    std::vector<RigidBody*> bodies() {
        std::vector<RigidBody*> all;
        for (EntityRecord* record : physicsSet.members)
            all.push_back(&componentOf<PhysicsComponent>(*record)->body);
        for (RigidBody& b : crates)
            all.push_back(&b);
        return all;
    }

    TransformFactory transforms;
    PhysicsFactory physics;
    PhysicsSystem physicsSystem;
    std::unique_ptr<CollisionWorld> world;
    std::vector<RigidBody*> wall;
    RigidBody* projectile = nullptr;
    std::deque<RigidBody> crates;

private:
    static Matrix3x3 diagonal(float x, float y, float z) {
        return {{{x, 0, 0}, {0, y, 0}, {0, 0, z}}};
    }

    RigidBody& addEntity(float3 position) {
        const EntityId id = entityManager.createEntity();
        PhysicsComponent* component = physics.create(position);
        entityManager.attachComponent(id, transforms.create(position));
        entityManager.attachComponent(id, component);
        return component->body;
    }

    RigidBody& dynamicBody(float3 position, float mass, float linearDamping, float angularDamping) {
        RigidBody& b = addEntity(position);
        makeDynamic(b, mass, linearDamping, angularDamping);
        return b;
    }

    static void makeDynamic(RigidBody& b, float mass, float linearDamping, float angularDamping) {
        b.acceleration = {0, -9.8f, 0};
        b.setMass(mass);
        b.linearDamping = linearDamping;
        b.angularDamping = angularDamping;
    }

    RigidBody& addSphere(float3 position, float mass) {
        RigidBody& b = dynamicBody(position, mass, 0.9f, 0.6f);
        b.setInertiaTensor(diagonal(0.4f * mass, 0.4f * mass, 0.4f * mass));
        b.setAwake(false);
        CollisionSphere sphere;
        sphere.body = &b;
        sphere.radius = 1.0f;
        world->sphereColliders.push_back(sphere);
        return b;
    }

    RigidBody& addBox(float3 position, float mass, float3 size, float linearDamping,
                      float angularDamping, Quaternion orientation = {}) {
        RigidBody& b = addEntity(position);
        makeBox(b, mass, size, linearDamping, angularDamping, orientation);
        return b;
    }

    void makeBox(RigidBody& b, float mass, float3 size, float linearDamping, float angularDamping,
                 Quaternion orientation) {
        makeDynamic(b, mass, linearDamping, angularDamping);
        b.setOrientation(orientation);
        const float w2 = size.x * size.x, h2 = size.y * size.y, d2 = size.z * size.z;
        b.setInertiaTensor(
            diagonal(mass * (h2 + d2) / 12, mass * (w2 + d2) / 12, mass * (w2 + h2) / 12));
        b.setAwake(false);
        addBoxCollider(b, size * 0.5f, Matrix3x4::identity());
    }

    void addCharacter(float3 position) {
        const float mass = 180 * poundsToKilograms;
        RigidBody& b = dynamicBody(position, mass, 0.9f, 0.6f);
        b.setInertiaTensor(diagonal(mass * 4.75f / 12, mass / 8, mass * 4.75f / 12));
        b.setAwake(false);
    }

    RigidBody& addStaticBody(float3 position) {
        RigidBody& b = addEntity(position);
        b.setAwake(false);
        return b;
    }

    void addStatic(float3 position, float3 halfSize) {
        RigidBody& b = addEntity(position);
        const float w2 = 4 * halfSize.x * halfSize.x, h2 = 4 * halfSize.y * halfSize.y,
                    d2 = 4 * halfSize.z * halfSize.z;
        b.setInertiaTensor(
            diagonal(1000 * (h2 + d2) / 12, 1000 * (w2 + d2) / 12, 1000 * (w2 + h2) / 12));
        b.setAwake(false);
        addBoxCollider(b, halfSize, Matrix3x4::identity());
    }

    void addBoxCollider(RigidBody& b, float3 halfSize, const Matrix3x4& offset) {
        CollisionBox box;
        box.body = &b;
        box.halfSize = halfSize;
        box.offset = offset;
        world->boxColliders.push_back(box);
    }
};

} // namespace Vantor::Testing
