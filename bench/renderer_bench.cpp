// The CPU side of a camera view: gather, cull, queue and sort of 500 entities.

#include "cameras/base_camera.h"
#include "renderer/render_system.h"
#include "scenes/scene.h"
#include "simulation/bounds.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace Vantor;

// Queues itself like a model with one deferred group, or one forward group.
class QueuedRenderable : public IRenderable {
public:
    QueuedRenderable(uint16_t program, uint16_t mesh, bool forward)
        : program(program), mesh(mesh), forward(forward) {}
    void renderGBuffer(DeviceContext&, EntityRecord&, const RenderView&) override {}
    void renderBackground(DeviceContext&, EntityRecord&, const RenderView&) override {}
    void renderForward(DeviceContext&, EntityRecord&, const RenderView&) override {}
    void renderShadow(DeviceContext&, EntityRecord&, const RenderView&, const Matrix4x4&) override {
    }
    void enqueue(RenderQueue& deferredQueue, RenderQueue&, RenderQueue& forwardQueue,
                 uint32_t distance, uint32_t index) override {
        if (forward)
            forwardQueue.push_back(
                {{(1ull << 61) | uint64_t(distance) << 25 | uint64_t(program) << 9, uint64_t(mesh)
                                                                                        << 31},
                 index});
        else
            deferredQueue.push_back({{(1ull << 62) | uint64_t(program) << 41 | uint64_t(mesh) << 9,
                                      uint64_t(distance) << 31},
                                     index});
    }
    void enqueueShadow(RenderQueue&, uint32_t, uint32_t) override {}

private:
    uint16_t program;
    uint16_t mesh;
    bool forward;
};

class BenchScene : public Scene {
public:
    BenchScene() : Scene(64) {}
    bool initialize() override { return true; }
    void update(float) override {}
    bool teardown() override { return true; }
};

void RenderViewCpuSide500Entities(benchmark::State& state) {
    BenchScene scene;
    std::deque<QueuedRenderable> renderables;
    std::deque<TransformComponent> transforms;
    std::deque<RenderComponent> renders;
    std::deque<BoundingComponent> bounds;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-60.0f, 60.0f);
    for (int i = 0; i < 500; ++i) {
        const EntityId id = scene.entityManager.createEntity();
        renderables.emplace_back(uint16_t(1 + i % 4), uint16_t(1 + i % 2), i % 10 == 0);
        TransformComponent& transform = transforms.emplace_back();
        transform.world = Matrix3x4::translation(coordinate(random), coordinate(random) * 0.2f,
                                                 coordinate(random));
        RenderComponent& render = renders.emplace_back();
        render.renderable = &renderables.back();
        BoundingComponent& bound = bounds.emplace_back();
        bound.sphere.centre = {0, 0, 0};
        bound.sphere.radius = 1.0f;
        bound.box.halfExtents = {1, 1, 1};
        scene.entityManager.attachComponent(id, &transform);
        scene.entityManager.attachComponent(id, &render);
        scene.entityManager.attachComponent(id, &bound);
    }
    BaseCamera camera;
    camera.setProjection(std::numbers::pi_v<float> / 4, 800, 600, 0.1f, 1000.0f);
    camera.lookAt({0, 10, -80}, {0, 0, 0}, {0, 1, 0});
    camera.update();
    RenderView view;
    view.camera = &camera;
    view.scene = &scene;

    std::vector<EntityRecord*> candidates, visible;
    RenderQueue deferredQueue, backgroundQueue, forwardQueue;
    for (auto _ : state) {
        gatherAndQueue(view, candidates, visible, deferredQueue, backgroundQueue, forwardQueue);
        benchmark::DoNotOptimize(deferredQueue.data());
    }
    state.counters["visible"] = double(visible.size());
}
BENCHMARK(RenderViewCpuSide500Entities)->Unit(benchmark::kMicrosecond);

} // namespace
