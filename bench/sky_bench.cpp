// The sky's costs. Loading the atmosphere's table cache at its real size (about 16 MiB), as a start
// with a warm cache does instead of computing the tables on the GPU; the cold precomputation in
// the steps the loading screen runs; building the sky from a cache file; and the sky's passes of
// one 800 x 600 camera view.

#include "cameras/base_camera.h"
#include "graphics/graphics_device.h"
#include "headless_application.h"
#include "platform/gpu/gpu_wait.h"
#include "renderer/render_system.h"
#include "renderer/render_view.h"
#include "shaders/Include/binding_slots.h"
#include "sky/atmospheric_scattering.h"
#include "sky/planet_sky.h"
#include "sky/table_cache.h"
#include "tests/support/no_content_scene.h"
#include "texel_read_back.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace Vantor;
using Vantor::CachedTable;
using Vantor::TableShape;

constexpr TableShape atmosphereShapes[] = {{256, 64, 1}, {64, 16, 1}, {256, 128, 32}};
constexpr uint64_t key = 42;

// A folder of this process under the system's temporary folder, removed with the object.
class BenchFolder {
public:
    explicit BenchFolder(const std::string& name)
        : path(std::filesystem::temp_directory_path() /
               ("vantor_bench_" + name + "_" + std::to_string(::getpid()))) {}
    ~BenchFolder() { std::filesystem::remove_all(path); }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    const std::filesystem::path path;
};

std::vector<CachedTable> uniformTables(float value) {
    std::vector<CachedTable> tables;
    for (const TableShape& shape : atmosphereShapes)
        tables.push_back({shape, std::vector<float>(Vantor::floatCount(shape), value)});
    return tables;
}

void BM_LoadAtmosphereTableCache(benchmark::State& state) {
    const BenchFolder folder("tables");
    const std::filesystem::path file = folder.path / "atmosphere.bin";
    if (!Vantor::storeTables(file, key, uniformTables(0.5f))) {
        state.SkipWithError("the cache file cannot be written");
        return;
    }
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(file));
    for (auto _ : state) {
        auto loaded = Vantor::loadTables(file, key, atmosphereShapes);
        benchmark::DoNotOptimize(loaded);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_LoadAtmosphereTableCache)->Unit(benchmark::kMillisecond);

// A cache file that the sky on this device accepts: its key is the sky's own, its texels are
// uniform. Loading and drawing cost the same whatever the texels hold.
bool writeSkyCache(GraphicsDevice& device, const FullScreenQuad& quad,
                   const std::filesystem::path& folder) {
    const AtmosphericScattering atmosphere(device, quad);
    return Vantor::storeTables(folder / PlanetSky::cacheFileName, atmosphere.tablesKey(),
                               uniformTables(0.01f));
}

// The tables computed from nothing, as a first start does: the loading screen's slices of about
// 100 ms of draws, then the store into the cache. One run of about a minute on llvmpipe; the
// driver draws on worker threads, so the CPU time is the whole process's.
void SkyColdPrecompute(benchmark::State& state) {
    withHeadlessApplication(state, [&](VantorDemoApplication& application) {
        const BenchFolder folder("sky_cold");
        int slices = 0;
        for (auto _ : state) {
            PlanetSky sky(application.device, *application.renderSystem->fullScreenQuad, 800, 600,
                          64, folder.path);
            for (slices = 1; !sky.continuePrecompute(std::chrono::milliseconds(100)); ++slices) {
            }
        }
        state.counters["slices"] = slices;
    });
}
BENCHMARK(SkyColdPrecompute)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The sky built with its tables from a cache file: reading and checking the file, uploading the
// three tables, and the sky's own programs, targets and sun texture, to the last upload done.
void SkyFromCache(benchmark::State& state) {
    withHeadlessApplication(state, [&](VantorDemoApplication& application) {
        GraphicsDevice& device = application.device;
        const FullScreenQuad& quad = *application.renderSystem->fullScreenQuad;
        const BenchFolder folder("sky_cache");
        if (!writeSkyCache(device, quad, folder.path)) {
            state.SkipWithError("the cache file cannot be written");
            return;
        }
        for (auto _ : state) {
            PlanetSky sky(device, quad, 800, 600, 64, folder.path);
            Platform::Gpu::waitForGpu(device.context.immediateContext.get());
            if (!sky.tablesFromCache()) {
                state.SkipWithError("the cache file was not loaded");
                return;
            }
        }
    });
}
BENCHMARK(SkyFromCache)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The sky's passes of one 800 x 600 camera view with the sun in it and no geometry: the sun's
// billboard, the atmosphere over every pixel added onto the view target, the sky mask and the
// light streaks around the sun.
void SkyPass800x600(benchmark::State& state) {
    withHeadlessApplication(state, [&](VantorDemoApplication& application) {
        GraphicsDevice& device = application.device;
        RenderSystem& renderer = *application.renderSystem;
        if (renderer.width != 800 || renderer.height != 600) {
            state.SkipWithError("the headless client is not 800 x 600");
            return;
        }
        const BenchFolder folder("sky_pass");
        if (!writeSkyCache(device, *renderer.fullScreenQuad, folder.path)) {
            state.SkipWithError("the cache file cannot be written");
            return;
        }
        PlanetSky sky(device, *renderer.fullScreenQuad, 800, 600, 64, folder.path);
        Testing::NoContentScene scene;
        TransformComponent transform;
        RenderComponent render{.renderable = &sky, .passMask = PassMask::allProbes};
        const EntityId entity = scene.entityManager.createEntity();
        scene.entityManager.attachComponent(entity, &transform);
        scene.entityManager.attachComponent(entity, &render);

        BaseCamera camera;
        camera.setProjection(std::numbers::pi_v<float> / 4, 800, 600, 0.1f, 500.0f);
        const float3 towardsSun = -sky.sunDirection();
        camera.lookAt({0, 0, 0}, towardsSun, {0, 1, 0});
        camera.update();
        RenderView view;
        view.camera = &camera;
        view.scene = &scene;
        view.gBuffer = &renderer.gBuffer;
        view.target = &renderer.lightPass.target0;
        view.frameTime = 1.0f / 60.0f;
        // One whole frame leaves the G-buffer's depth cleared and the view's constants bound.
        renderer.renderView(view);
        ID3D11Buffer* viewConstants = device.constantBuffer<ViewConstants>().buffer.get();
        device.context.immediateContext->VSSetConstantBuffers(VIEW_CONSTANTS_SLOT, 1,
                                                              &viewConstants);
        device.context.immediateContext->PSSetConstantBuffers(VIEW_CONSTANTS_SLOT, 1,
                                                              &viewConstants);

        EntityRecord record;
        TexelReadBack readBack(device, view.target->renderTargetView.get(),
                               DXGI_FORMAT_R16G16B16A16_FLOAT);
        for (auto _ : state) {
            sky.renderBackground(device.context, record, view);
            readBack.read();
        }
    });
}
BENCHMARK(SkyPass800x600)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

} // namespace
