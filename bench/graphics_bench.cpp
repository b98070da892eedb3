// Submitting 10 000 indexed draws through DeviceContext with the state changes of a sorted render
// queue: the pass program changes every 250 draws, the texture every 25, the mesh every 5, and
// every draw rewrites its per-object constant buffer. The same draws bound without the shadow
// (every bind sent) are measured for comparison. Each iteration ends with a read-back, so the
// time covers the driver finishing the work as well.

#include "app/windows_application.h"
#include "graphics/graphics_device.h"
#include "graphics/input_layouts.h"
#include "graphics/pass_program.h"
#include "graphics/render_state_presets.h"
#include "graphics/render_targets.h"
#include "platform/gpu/diagnostics.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace Vantor;
namespace Presets = RenderStatePresets;

// The smallest application the graphics device can be started from: a 64 x 64 window, no gamepads
// and every system requirement at zero. It registers itself as the current application when
// constructed and clears that registration when destroyed, so two must not be alive at once: the
// first to go would leave the other unregistered.
class BenchApplication : public WindowsApplication {
public:
    BenchApplication() : WindowsApplication(LaunchOptions{true}) {
        settings.clientWidth = settings.clientHeight = 64;
        setApplication(this);
    }
    ~BenchApplication() override {
        device.shutdown();
        setApplication(nullptr);
    }
    bool start() {
        // The order matters: the device is initialised on the window's handle, and && skips that
        // step when no window could be created.
        return createWindow(nullptr, windowTitle(), 64, 64, 64, 64) &&
               device.initialize(*window.handle, settings);
    }
    bool supportsGamepads() override { return false; }
    uint64_t requiredDiskSpace() override { return 0; }
    uint32_t requiredCpuSpeedMhz() override { return 0; }
    uint64_t requiredPhysicalMemory() override { return 0; }
    uint64_t requiredVirtualMemory() override { return 0; }
    bool requiresSingleInstance() override { return false; }
    std::string windowTitle() override { return "Vantor Bench"; }
    std::string appDataFolderName() override { return "VantorBench"; }
    std::string settingsFilePath() override { return "./vantordemo_config.ini"; }
    void run() override {}
};

// The constants are 64 + 16 = 80 bytes, a multiple of 16 as Direct3D 11 requires of a constant
// buffer's size.
struct alignas(16) ObjectConstants {
    float world[16];
    float colour[4];
};

// The geometry handed to DeviceContext::bindMesh. The default stride of 12 is three floats of
// position, matching the Pos1_Vertex layout. The buffers are reference counted, while inputLayout
// is a plain pointer that this record does not release.
struct Mesh {
    ComPtr<ID3D11Buffer> vertexBuffer;
    uint32_t vertexStride = 12;
    ComPtr<ID3D11Buffer> indexBuffer;
    DXGI_FORMAT indexFormat = DXGI_FORMAT_R16_UINT;
    ID3D11InputLayout* inputLayout = nullptr;
    D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
};

constexpr int drawCount = 10'000;

class DrawScene {
public:
    // Must return true before any other method is used: the sampler, the constant buffer pointer
    // and the read-back texture are set last, and the modulo indexing in draw needs the three
    // lists filled.
    bool build() {
        if (!application.start())
            return false;
        GraphicsDevice& device = application.device;
        target = RenderTexture(device, 64, 64, DXGI_FORMAT_R8G8B8A8_UNORM);
        const std::string folder = "Shaders/Core/Passthrough/";
        auto* plainVs = device.shaders.getVertexShader(folder + "Vertex/Pos1_VS.cso");
        auto* texturedVs = device.shaders.getVertexShader(folder + "Vertex/Pos1Tex1_VS.cso");
        auto* loadPs = device.shaders.getPixelShader(folder + "Pixel/PosHLoadTex_PS.cso");
        auto* samplePs =
            device.shaders.getPixelShader(folder + "Pixel/PosHSampleTexLvlZero_PS.cso");
        if (!plainVs || !texturedVs || !loadPs || !samplePs)
            return false;
        // The vertex and pixel shader pairs alternate through the list, and the last entry differs
        // from the first as well, so every step to the next program, including the wrap from 3 to
        // 0, changes both shaders.
        programs = {
            PassProgram(plainVs->shader.get(), loadPs->shader.get(),
                        device.rasterizerStates.get(Presets::CullBack)),
            PassProgram(texturedVs->shader.get(), samplePs->shader.get(),
                        device.rasterizerStates.get(Presets::CullNone),
                        device.blendStates.get(Presets::AdditiveBlend)),
            PassProgram(plainVs->shader.get(), loadPs->shader.get(),
                        device.rasterizerStates.get(Presets::CullNone), nullptr,
                        device.depthStencilStates.get(Presets::DepthDisabled)),
            PassProgram(texturedVs->shader.get(), samplePs->shader.get(),
                        device.rasterizerStates.get(Presets::CullBack),
                        device.blendStates.get(Presets::AlphaBlend)),
        };
        // Eight small quads in a row, each 0.05 wide and high: mesh 0 starts at x = -1 and mesh 7
        // at -1 + 0.25 * 7 = 0.75. Each has its own buffers, so going to another mesh is a real
        // change of binding.
        for (int m = 0; m < 8; ++m) {
            const float x = -1.0f + 0.25f * float(m);
            const float vertices[] = {x, 1, 0, x + 0.05f, 1, 0, x + 0.05f, 0.95f, 0, x, 0.95f, 0};
            const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
            Mesh mesh;
            mesh.vertexBuffer = device.createVertexBuffer(sizeof(vertices), vertices);
            mesh.indexBuffer = device.createIndexBuffer(sizeof(indices), indices);
            mesh.inputLayout = InputLayouts::Pos1_Vertex;
            meshes.push_back(mesh);
        }
        for (int t = 0; t < 4; ++t)
            textures.emplace_back(application.device, 64, 64, DXGI_FORMAT_R8G8B8A8_UNORM);
        sampler = device.samplerStates.get(Presets::BilinearClamp);
        objectConstants = &device.constantBuffer<ObjectConstants>();
        D3D11_TEXTURE2D_DESC staging;
        staging.Width = staging.Height = 1;
        staging.MipLevels = staging.ArraySize = 1;
        // The format equals the target's because finish copies a texel between the two, and
        // CopySubresourceRegion does not convert formats.
        staging.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        staging.Usage = D3D11_USAGE_STAGING;
        staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        return SUCCEEDED(device.device->CreateTexture2D(&staging, nullptr, readBack.put()));
    }

    // Binds what stays the same for the whole frame. The constant buffer is bound once to slot 12
    // of both stages; the draws then rewrite its contents, not the binding.
    void beginFrame() {
        ID3D11DeviceContext* context = immediate();
        ID3D11RenderTargetView* view = target.renderTargetView.get();
        context->OMSetRenderTargets(1, &view, nullptr);
        const D3D11_VIEWPORT viewport{0, 0, 64, 64, 0, 1};
        context->RSSetViewports(1, &viewport);
        ID3D11Buffer* constants = objectConstants->buffer.get();
        context->VSSetConstantBuffers(12, 1, &constants);
        context->PSSetConstantBuffers(12, 1, &constants);
    }

    // The draw number alone selects the state, so both benchmarks submit the same sequence. Draw
    // 260 takes program 260 / 250 = 1, mesh 52 % 8 = 4 and texture 10 % 4 = 2. Over 10 000 draws
    // that makes 40 runs of one program, 400 of one texture and 2000 of one mesh.
    void draw(int i, bool shadowed) {
        DeviceContext& context = application.device.context;
        // The reset is repeated for each draw because the binds below fill the shadow again; a
        // single reset per frame would only affect the first draw.
        if (!shadowed)
            context.resetShadow();
        const PassProgram& program = programs[(i / 250) % programs.size()];
        const Mesh& mesh = meshes[(i / 5) % meshes.size()];
        ID3D11ShaderResourceView* texture =
            textures[(i / 25) % textures.size()].shaderResourceView.get();
        context.applyProgram(program);
        context.bindMesh(mesh);
        context.setPixelShaderResources(0, 1, &texture);
        context.setSampler(ShaderStage::Pixel, 0, sampler);
        // The draw number gives each draw different constants, so no two draws of a frame share
        // the same contents.
        objectConstants->data.colour[0] = float(i);
        objectConstants->update(context);
        context.immediateContext->DrawIndexed(6, 0, 0);
    }

    // Waits for the driver by reading a pixel of the target back.
    void finish() {
        ComPtr<ID3D11Resource> resource;
        target.renderTargetView->GetResource(resource.put());
        // The box is given as left, top, front, right, bottom, back with exclusive ends, so it
        // covers the single texel at (0, 0).
        const D3D11_BOX pixel{0, 0, 0, 1, 1, 1};
        immediate()->CopySubresourceRegion(readBack.get(), 0, 0, 0, 0, resource.get(), 0, &pixel);
        D3D11_MAPPED_SUBRESOURCE mapped;
        // Map without the do-not-wait flag blocks until the copy is done, and the copy was queued
        // behind the frame's draws. The texel's value is not used, only the wait.
        immediate()->Map(readBack.get(), 0, D3D11_MAP_READ, 0, &mapped);
        immediate()->Unmap(readBack.get(), 0);
    }

    ID3D11DeviceContext* immediate() { return application.device.context.immediateContext.get(); }

    // Declared first so that it is destroyed last: the targets, buffers and textures below are
    // released before the application's destructor shuts the device down.
    BenchApplication application;
    RenderTexture target;
    std::vector<PassProgram> programs;
    std::vector<Mesh> meshes;
    std::vector<RenderTexture> textures;
    ID3D11SamplerState* sampler = nullptr;
    ConstantBuffer<ObjectConstants>* objectConstants = nullptr;
    ComPtr<ID3D11Texture2D> readBack;
};

// The scene is built before the timed loop, so creating the device, shaders and meshes does not
// count towards the result.
void submitDraws(benchmark::State& state, bool shadowed) {
    DrawScene scene;
    if (!scene.build()) {
        state.SkipWithError("no device on the surfaceless display");
        return;
    }
    ID3D11DeviceContext* context = scene.immediate();
    // Overwritten by each iteration, so the counter reports the calls of the last frame, not a sum
    // or an average.
    uint64_t glCalls = 0;
    for (auto _ : state) {
        const uint64_t before = Platform::Gpu::glCallCount(context);
        scene.beginFrame();
        for (int i = 0; i < drawCount; ++i)
            scene.draw(i, shadowed);
        scene.finish();
        glCalls = Platform::Gpu::glCallCount(context) - before;
    }
    state.counters["glCallsPerFrame"] = static_cast<double>(glCalls);
    // kIsRate divides the total by the measured time: 20 iterations are 200 000 draws, which over
    // 0.5 s gives 400 000 draws/s.
    state.counters["draws/s"] = benchmark::Counter(double(drawCount) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

void BM_TenThousandDrawsThroughDeviceContext(benchmark::State& state) {
    submitDraws(state, true);
}
void BM_TenThousandDrawsWithEveryBindSent(benchmark::State& state) {
    submitDraws(state, false);
}

BENCHMARK(BM_TenThousandDrawsThroughDeviceContext)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenThousandDrawsWithEveryBindSent)->Unit(benchmark::kMillisecond);

} // namespace
