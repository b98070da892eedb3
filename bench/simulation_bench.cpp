// One frame of the demonstration's physics load and the culling of a camera view.

#include "cameras/base_camera.h"
#include "scenes/bounds.h"
#include "tests/simulation/demo_physics_scene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <deque>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

using Vantor::RigidBody;
using Vantor::Testing::DemoPhysicsScene;

constexpr float frameTime = 1.0f / 60.0f;

std::unique_ptr<DemoPhysicsScene> demoPhysics() {
    auto scene = std::make_unique<DemoPhysicsScene>();
    scene->addOtherBodies();
    scene->addWall();
    return scene;
}

std::vector<RigidBody> snapshot(DemoPhysicsScene& scene) {
    std::vector<RigidBody> bodies;
    for (RigidBody* b : scene.bodies())
        bodies.push_back(*b);
    return bodies;
}

void restore(DemoPhysicsScene& scene, const std::vector<RigidBody>& bodies) {
    size_t i = 0;
    for (RigidBody* b : scene.bodies())
        *b = bodies[i++];
}

// The 236 bodies at rest: every body asleep, the all-pairs tests find almost nothing.
void BM_PhysicsFrameRestingWall(benchmark::State& state) {
    auto scene = demoPhysics();
    state.counters["bodies"] = static_cast<double>(scene->bodies().size());
    for (auto _ : state)
        scene->frame(frameTime);
}
BENCHMARK(BM_PhysicsFrameRestingWall)->Unit(benchmark::kMillisecond);

// The ball thrown at the wall as the user would, then the slowest frame of the second after it
// strikes (state.range(0) = 0), or the first frame of the strike (1).
void BM_PhysicsFrameAfterBallHits(benchmark::State& state) {
    auto scene = demoPhysics();
    scene->throwProjectile({0, 4, 3.5f}, {1, 0.3f, 0});
    auto anyWallBoxAwake = [&] {
        for (RigidBody* b : scene->wall)
            if (b->isAwake)
                return true;
        return false;
    };
    std::vector<RigidBody> before = snapshot(*scene);
    while (!anyWallBoxAwake()) {
        before = snapshot(*scene);
        scene->frame(frameTime);
    }
    if (state.range(0) == 0) {
        double slowest = 0.0;
        std::vector<RigidBody> candidate;
        for (int frame = 0; frame < 60; ++frame) {
            candidate = snapshot(*scene);
            const auto start = std::chrono::steady_clock::now();
            scene->frame(frameTime);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (seconds > slowest) {
                slowest = seconds;
                before = candidate;
            }
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        restore(*scene, before);
        state.ResumeTiming();
        scene->frame(frameTime);
    }
}
BENCHMARK(BM_PhysicsFrameAfterBallHits)
    ->ArgName("firstFrame")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// The CPU time of this thread: the machine is shared, so wall time counts other programs too.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// What a run of frames cost and how the resolver fared in them.
struct RunFigures {
    double total = 0.0;
    double slowest = 0.0;
    int frames = 0;
    int velocityCapped = 0;
    uint32_t mostContacts = 0;

    void frame(DemoPhysicsScene& scene) {
        const double start = threadSeconds();
        scene.frame(frameTime);
        const double seconds = threadSeconds() - start;
        total += seconds;
        slowest = std::max(slowest, seconds);
        ++frames;
        const Vantor::ContactResolver& resolver = scene.world->resolver;
        velocityCapped += resolver.velocityIterationsUsed >= resolver.velocityIterations;
        mostContacts = std::max(mostContacts, scene.world->lastContactCount);
    }

    void report(benchmark::State& state) const {
        state.counters["meanFrameMs"] = 1e3 * total / frames;
        state.counters["slowestFrameMs"] = 1e3 * slowest;
        state.counters["velocityCappedFrames"] = velocityCapped;
        state.counters["mostContacts"] = mostContacts;
    }
};

// The demonstration's throw at the middle of the wall, the whole ten seconds.
void BM_PhysicsThrowTenSeconds(benchmark::State& state) {
    RunFigures figures;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = demoPhysics();
        scene->throwProjectile({0, 4, 3.5f}, {1, 0.3f, 0});
        figures = {};
        state.ResumeTiming();
        for (int frame = 0; frame < 600; ++frame)
            figures.frame(*scene);
    }
    figures.report(state);
}
BENCHMARK(BM_PhysicsThrowTenSeconds)->Unit(benchmark::kMillisecond)->Iterations(1);

// All 192 wall boxes woken where they stand: the mean frame of the first second.
void BM_PhysicsFrameWokenWall(benchmark::State& state) {
    RunFigures figures;
    for (auto _ : state) {
        auto scene = demoPhysics();
        for (RigidBody* b : scene->wall)
            b->setAwake(true);
        figures = {};
        for (int frame = 0; frame < 60; ++frame)
            figures.frame(*scene);
        state.SetIterationTime(figures.total / figures.frames);
    }
    figures.report(state);
}
BENCHMARK(BM_PhysicsFrameWokenWall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// N crates asleep, scattered over the floor at a constant density: one frame.
void BM_PhysicsFrameScatteredResting(benchmark::State& state) {
    DemoPhysicsScene scene;
    scene.addScatteredCrates(static_cast<int>(state.range(0)), 7);
    for (auto _ : state)
        scene.frame(frameTime);
}
BENCHMARK(BM_PhysicsFrameScatteredResting)
    ->ArgName("boxes")
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);

// N crates dropped as a pile and left for five seconds: the mean frame, and how solid and how
// quiet the pile is at the end.
void BM_PhysicsPileSettling(benchmark::State& state) {
    RunFigures figures;
    std::unique_ptr<DemoPhysicsScene> scene;
    for (auto _ : state) {
        state.PauseTiming();
        scene = std::make_unique<DemoPhysicsScene>();
        scene->addDroppedPile(static_cast<int>(state.range(0)), 11);
        figures = {};
        state.ResumeTiming();
        for (int frame = 0; frame < 300; ++frame)
            figures.frame(*scene);
        state.SetIterationTime(figures.total / figures.frames);
    }
    figures.report(state);
    state.counters["awakeAfter5s"] = scene->awakeCount();
    state.counters["overlapsOver5cm"] = scene->pairsOverlappingMoreThan(0.05f);
    state.counters["centresBelowFloor"] = scene->centresBelowFloor();
}
BENCHMARK(BM_PhysicsPileSettling)
    ->ArgName("boxes")
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// 500 entities with transforms and bounds spread over the arena, seen by the demonstration
// camera; a tenth carry no bounds.
void BM_CullEntities500(benchmark::State& state) {
    using namespace Vantor;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-150.0f, 150.0f);
    std::uniform_real_distribution<float> size(0.5f, 3.0f);
    std::deque<TransformComponent> transforms(500);
    std::deque<BoundingComponent> bounds(500);
    std::deque<EntityRecord> records(500);
    std::vector<EntityRecord*> entities;
    for (size_t i = 0; i < 500; ++i) {
        transforms[i].world = Matrix3x4::translation(coordinate(random), 0.2f * coordinate(random),
                                                     coordinate(random));
        const float r = size(random);
        bounds[i].sphere = {{0, 0, 0}, r * 1.7f};
        bounds[i].box = {{0, 0, 0}, {r, r, r}};
        records[i].entity = static_cast<EntityId>(i + 1);
        records[i].components[TransformComponent::bit] = &transforms[i];
        if (i % 10 != 0)
            records[i].components[BoundingComponent::bit] = &bounds[i];
        entities.push_back(&records[i]);
    }
    BaseCamera camera;
    camera.setProjection(std::numbers::pi_v<float> / 4, 1920, 1080, 0.01f, 500.0f);
    camera.lookAt({0, 50, 35}, {0, 0, 0}, {0, 1, 0});
    camera.update();

    std::vector<EntityRecord*> visible;
    visible.reserve(entities.size());
    for (auto _ : state) {
        visible.clear();
        cullEntities(camera, entities, visible);
        benchmark::DoNotOptimize(visible.data());
    }
    state.counters["visible"] = static_cast<double>(visible.size());
}
BENCHMARK(BM_CullEntities500)->Unit(benchmark::kMicrosecond);

} // namespace
