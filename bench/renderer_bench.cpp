// The CPU side of a camera view (gather, cull, queue and sort of 500 entities) and one frame of
// a reference scene on the graphics driver.

#include "assets/model.h"
#include "assets/model_drawing.h"
#include "assets/procedural_geometry.h"
#include "cameras/base_camera.h"
#include "graphics/graphics_device.h"
#include "graphics/input_layouts.h"
#include "graphics/pass_profiler.h"
#include "graphics/texture_cache.h"
#include "headless_application.h"
#include "pass_counters.h"
#include "renderer/material_programs.h"
#include "renderer/render_system.h"
#include "scenes/bounds.h"
#include "scenes/scene.h"
#include "tests/support/no_content_scene.h"
#include "texel_read_back.h"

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
    // The two numbers stand in for a program id and a mesh id in the sort keys. No program or
    // vertex data is behind them, so this class can be queued but draws nothing.
    QueuedRenderable(uint16_t program, uint16_t mesh, bool forward)
        : program(program), mesh(mesh), forward(forward) {}
    // The draw methods stay empty because the benchmark that uses this class ends once the queues
    // are filled.
    void renderGBuffer(DeviceContext&, EntityRecord&, const RenderView&) override {}
    void renderBackground(DeviceContext&, EntityRecord&, const RenderView&) override {}
    void renderForward(DeviceContext&, EntityRecord&, const RenderView&) override {}
    void renderShadow(DeviceContext&, EntityRecord&, const RenderView&, const Matrix4x4&) override {
    }
    // Each key is a pair of 64-bit words whose fields must not overlap. A deferred key has the
    // program in bits 41 to 56 and the mesh in bits 9 to 24 of the first word, with the distance
    // in the second. A forward key moves the distance into the first word, bits 25 to 56, above
    // the program in bits 9 to 24, and the mesh into the second.
    void enqueue(RenderQueue& deferredQueue, RenderQueue&, RenderQueue& forwardQueue,
                 uint32_t distance, uint32_t index) override {
        // The casts to uint64_t must come before the shifts: a uint16_t is promoted to int, which
        // is too narrow for a shift by 41, and a 32-bit distance would lose its upper bits. The
        // index goes along unchanged, so a sorted item still leads back to its entity.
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

void RenderViewCpuSide500Entities(benchmark::State& state) {
    // The fixed seed matters because the library may call this function several times while it
    // settles on an iteration count; each call then builds the same entities.
    Testing::NoContentScene scene;
    // The entities keep pointers to these elements. A deque leaves its elements in place when it
    // grows at the end, whereas a vector could move them and leave the pointers dangling.
    std::deque<QueuedRenderable> renderables;
    std::deque<TransformComponent> transforms;
    std::deque<RenderComponent> renders;
    std::deque<BoundingComponent> bounds;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-60.0f, 60.0f);
    for (int i = 0; i < 500; ++i) {
        const EntityId id = scene.entityManager.createEntity();
        // The remainders give four program and mesh pairs: (1,1), (2,2), (3,1) and (4,2). Every
        // tenth entity is a forward one, 50 of the 500; i = 10, for example, gets program 3, mesh
        // 1 and the forward queue.
        renderables.emplace_back(uint16_t(1 + i % 4), uint16_t(1 + i % 2), i % 10 == 0);
        TransformComponent& transform = transforms.emplace_back();
        // Heights are scaled to a fifth, so the entities fill a flat slab of 120 x 24 x 120 units
        // around the origin.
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
    // The camera stands 20 units before the near edge of the slab, and the far plane at 1000 lies
    // well behind it, so entities are culled at the sides of the view and not by distance.
    BaseCamera camera;
    camera.setProjection(std::numbers::pi_v<float> / 4, 800, 600, 0.1f, 1000.0f);
    camera.lookAt({0, 10, -80}, {0, 0, 0}, {0, 1, 0});
    camera.update();
    // Camera and scene are enough here; no target is set because nothing is drawn.
    RenderView view;
    view.camera = &camera;
    view.scene = &scene;

    // Declared outside the loop so that storage grown in one iteration can serve the next, which
    // keeps most allocation out of the measured time.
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

namespace {

// A shape drawn through the renderer's model draws, with one deferred material group.
class ShapeModel : public BaseModel {
public:
    // Callers pass the geometry as a temporary, so whatever is needed later, the bounds and the
    // vertex count, is taken from it here. The programs are kept by address and must outlive the
    // model.
    ShapeModel(GraphicsDevice& device, const ShapeGeometry& shape, PassProgram& program,
               const PassProgram& shadowProgram, ID3D11ShaderResourceView* diffuse) {
        // Set before the buffer is created, because the buffer's size and the bounds below are
        // computed from it.
        mesh.vertexStride = sizeof(Pos1Norm1Tex1Tan1_Vertex);
        mesh.vertexBuffer = device.createVertexBuffer(
            uint32_t(shape.vertices.size() * mesh.vertexStride), shape.vertices.data());
        // Two bytes per index, in step with the R16 format below; 36 indices take 72 bytes.
        // Changing one means changing the other, and a shape may not need vertex numbers above
        // 65535.
        mesh.indexBuffer =
            device.createIndexBuffer(uint32_t(shape.indices.size() * 2), shape.indices.data());
        mesh.indexFormat = DXGI_FORMAT_R16_UINT;
        mesh.inputLayout = InputLayouts::Pos1Norm1Tex1Tan1_Vertex;
        MaterialGroup& group = materialGroups.emplace_back();
        group.programs = {&program};
        group.shadowProgram = &shadowProgram;
        group.textures[4] = {TextureBinding{diffuse, 1}};
        group.indexCount = uint32_t(shape.indices.size());
        group.materialConstants[0] = {0.8f, 0.8f, 0.8f, 1};
        group.materialConstants[1] = {0.04f, 0.04f, 0.04f, 0.6f};
        bounds = boundsFromModel(shape.vertices.data(), shape.vertices.size(), mesh.vertexStride);
        shapeVertexCount = uint32_t(shape.vertices.size());
    }
    uint32_t vertexCount() const override { return shapeVertexCount; }
    void renderGBuffer(DeviceContext& context, EntityRecord& entity,
                       const RenderView& view) override {
        drawModel(context, entity, view, *this, true);
    }
    void renderBackground(DeviceContext&, EntityRecord&, const RenderView&) override {}
    void renderForward(DeviceContext&, EntityRecord&, const RenderView&) override {}
    void renderShadow(DeviceContext& context, EntityRecord& entity, const RenderView&,
                      const Matrix4x4& lightViewProjection) override {
        drawModelShadow(context, entity, lightViewProjection, *this);
    }
    void enqueue(RenderQueue& deferredQueue, RenderQueue&, RenderQueue&, uint32_t distance,
                 uint32_t index) override {
        // The key carries no mesh field. Box and sphere are given the same G-buffer program, so in
        // the reference scene the keys differ only in distance.
        deferredQueue.push_back({{(1ull << 62) | uint64_t(materialGroups[0].programs[0]->id) << 41,
                                  uint64_t(distance) << 31},
                                 index});
    }
    void enqueueShadow(RenderQueue& shadowQueue, uint32_t distance, uint32_t index) override {
        shadowQueue.push_back({{1ull << 60, uint64_t(distance) << 31}, index});
    }

    // Bounds in model space, copied for each entity that shows this shape.
    BoundingComponent bounds;
    uint32_t shapeVertexCount = 0;
};

// Milliseconds per pass of the reference frame, each pass waited for, over frames apart from
// the timed ones (waiting slows the frame down).
void reportPassTimes(benchmark::State& state, VantorDemoApplication& application, Scene& scene) {
    GraphicsDevice& device = application.device;
    PassProfiler profiler(device.device.get(), device.context.immediateContext.get(),
                          ProfilingMode::Synchronous);
    PassTimeTotals totals;
    totals.listenTo(profiler);
    // The device's context outlives this function but the profiler does not, so the pointer is
    // cleared again after the last frame.
    device.context.profiler = &profiler;
    for (int frame = 0; frame < 5; ++frame) {
        profiler.beginFrame();
        application.renderSystem->renderFrame(scene, 1.0f / 60.0f);
        profiler.endFrame();
    }
    device.context.profiler = nullptr;
    // The sums are divided by the number of frames the profiler published; a pass with 10 ms over
    // five frames is reported as 2 ms.
    totals.report(state, "", false);
}

// 250 boxes and spheres on a grid lit by a directional, three point and two spot lights, drawn
// at 800 x 600 by the headless demo application's render system; with `shadows`, every light
// casts them (the directional light through the seven cascades).
void renderReferenceScene(benchmark::State& state, VantorDemoApplication& application,
                          bool shadows) {
    GraphicsDevice& device = application.device;
    // Declared ahead of the shapes, which point to its programs, and so destroyed after them.
    MaterialPrograms programs(device);
    ID3D11ShaderResourceView* white = device.textureCache().getWhiteTexture().view;
    {
        ShapeModel box(device, boxGeometry(1, 1, 1), programs.gBuffer, programs.shadow, white);
        ShapeModel sphere(device, sphereGeometry(), programs.gBuffer, programs.shadow, white);
        Testing::NoContentScene scene;
        std::deque<TransformComponent> transforms;
        std::deque<RenderComponent> renders;
        std::deque<BoundingComponent> bounds;
        std::deque<LightComponent> lights;
        for (int i = 0; i < 250; ++i) {
            // Odd entities share the one sphere and even ones the one box, 125 each; only
            // transform, render component and bounds are per entity.
            ShapeModel& shape = i % 2 ? sphere : box;
            const EntityId id = scene.entityManager.createEntity();
            TransformComponent& transform = transforms.emplace_back();
            // The grid has 25 columns and 10 rows, 2.5 apart: x runs from -30 to 30 and z from 0
            // to 22.5. The integer division picks the row, so i = 60 is column 10, row 2, at x =
            // -5 and z = 5.
            transform.world =
                Matrix3x4::translation(float(i % 25 - 12) * 2.5f, 0, float(i / 25) * 2.5f);
            RenderComponent& render = renders.emplace_back();
            render.renderable = &shape;
            bounds.push_back(shape.bounds);
            scene.entityManager.attachComponent(id, &transform);
            scene.entityManager.attachComponent(id, &render);
            scene.entityManager.attachComponent(id, &bounds.back());
        }
        // Each light gets an entity of its own without a transform; its place and direction are in
        // the component itself.
        const auto addLight = [&](int32_t type, float3 position, float3 direction) {
            LightComponent& light = lights.emplace_back();
            light.lightType = type;
            light.position = position;
            light.direction = direction;
            light.colour = {20, 20, 20, 20};
            light.range = 30;
            light.outerAngle = 1.0f;
            light.innerAngle = 0.5f;
            light.falloff = 2;
            light.shadowMode = shadows ? 1 : 0;
            light.shadowParams = {2, 1};
            scene.entityManager.attachComponent(scene.entityManager.createEntity(), &light);
        };
        addLight(LightType::Directional, {}, {0.3f, -1, 0.4f});
        for (float x : {-15.0f, 0.0f, 15.0f})
            addLight(LightType::Point, {x, 4, 10}, {});
        addLight(LightType::Spot, {-8, 10, 5}, {0, -1, 0});
        addLight(LightType::Spot, {8, 10, 15}, {0, -1, 0});
        BaseCamera camera;
        camera.setProjection(std::numbers::pi_v<float> / 4, 800, 600, 0.1f, 1000.0f);
        camera.lookAt({0, 15, -25}, {0, 0, 12}, {0, 1, 0});
        camera.update();
        // renderFrame is handed the scene and no camera, so the camera is supplied through this
        // list.
        scene.cameras.push_back(&camera);

        // Each frame ends with a one-texel read of the back buffer.
        TexelReadBack readBack(device, device.backBufferView.get(),
                               DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
        // The read cannot finish before the frame is drawn, so an iteration covers the drawing and
        // not just the issuing of commands.
        for (auto _ : state) {
            application.renderSystem->renderFrame(scene, 1.0f / 60.0f);
            readBack.read();
        }
        reportPassTimes(state, application, scene);
    }
}

// Argument 1: every light casts shadows; the pass times show each kind's maps by name.
// Argument 2: no shadows and only the post effects the renderer first had (tone mapping, FXAA,
// motion blur), the frame its first cost figures were taken on.
void ReferenceSceneFrame(benchmark::State& state) {
    // If the application fails to start, this function is not called and the benchmark is reported
    // as skipped.
    withHeadlessApplication(state, [&](VantorDemoApplication& application) {
        // Done before the scene is rendered, so the timed frames and the profiled ones share the
        // same effects. Argument 0 keeps the application's own settings and casts no shadows.
        if (state.range(0) == 2)
            switchToEarlierEffects(application);
        renderReferenceScene(state, application, state.range(0) == 1);
    });
}
// The fixed count spares the library its trial runs, each of which would start the application
// again. Process CPU time includes the threads the graphics driver draws on.
BENCHMARK(ReferenceSceneFrame)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace
