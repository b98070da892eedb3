// Scene-loading threads create resources, shaders and states through the device and its caches
// while the frame thread keeps drawing; what they make is complete when it is handed over.

#include "graphics/graphics_device.h"
#include "graphics/input_layouts.h"
#include "graphics/pass_program.h"
#include "graphics/render_state_presets.h"
#include "graphics/render_targets.h"
#include "support/device_application.h"
#include "support/gpu_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace Vantor::Testing {
namespace {

namespace Presets = RenderStatePresets;

// Constant buffers are sized in multiples of 16 bytes. Both loaders ask for the buffer of this one
// type, so their requests meet on the same entry.
struct alignas(16) LoaderConstants {
    float value[4];
};

// The view keeps its texture alive after the loader's own pointer is gone; the colour is what a
// later draw of it must produce.
struct Loaded {
    ComPtr<ID3D11ShaderResourceView> view;
    std::array<uint8_t, 4> colour;
};

// What one loading thread does: textures with a colour of their own, buffers, and lookups in
// every cache, releasing part of what it made before it ends.
void load(GraphicsDevice& device, int thread, int count, std::vector<Loaded>& results) {
    const std::string shaders[] = {"Shaders/Core/Passthrough/Vertex/Pos1_VS.cso",
                                   "Shaders/Core/Passthrough/Vertex/Pos1Tex1_VS.cso"};
    for (int i = 0; i < count; ++i) {
        // With 24 items per thread, the first byte runs from 0 to 23 for thread 0 and from 100 to
        // 123 for thread 1, so no two textures share a colour and a mix-up between threads would
        // show.
        const std::array<uint8_t, 4> colour{uint8_t(thread * 100 + i), uint8_t(i * 3), 7, 255};
        std::array<uint8_t, 64> texels;
        for (size_t t = 0; t < texels.size(); ++t)
            texels[t] = colour[t % 4];
        D3D11_TEXTURE2D_DESC desc;
        desc.Width = desc.Height = 4;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        // The row pitch is 4 texels of 4 bytes.
        const D3D11_SUBRESOURCE_DATA data{texels.data(), 16, 0};
        auto texture = device.createTexture2D(desc, &data);
        // Each thread has its own result vector, so appending needs no lock.
        results.push_back({device.createShaderResourceView(texture.get(), nullptr), colour});

        const float vertices[9] = {float(i)};
        // Goes out of scope at the end of the iteration, so buffers are also released on this
        // thread while the frame thread draws.
        auto released = device.createVertexBuffer(sizeof(vertices), vertices);
        D3D11_SAMPLER_DESC sampler = Presets::BilinearBorder;
        // Five border values give five different sampler states, requested by both threads; the
        // count at the end of the test depends on this.
        sampler.BorderColor[0] = float(i % 5);
        device.samplerStates.get(sampler);
        device.rasterizerStates.get(i % 2 ? Presets::CullBack : Presets::CullNone);
        device.blendStates.get(Presets::AdditiveBlend);
        device.depthStencilStates.get(Presets::DepthLessEqual);
        // The first path was already loaded by the test before the threads start, while the second
        // is first requested here, possibly by both threads at once.
        device.shaders.getVertexShader(shaders[i % 2]);
        device.constantBuffer<LoaderConstants>();
        PassProgram program(nullptr, nullptr, nullptr);
    }
}

TEST(ConcurrentCreationTest, LoaderThreadsCreateWhileTheFrameThreadDraws) {
    DeviceTestApplication application(8, 8);
    ASSERT_TRUE(application.start());
    GraphicsDevice& device = application.device;
    ID3D11DeviceContext* context = device.context.immediateContext.get();
    RenderTexture target(device, 4, 4, DXGI_FORMAT_R8G8B8A8_UNORM);
    // The corners run clockwise in clip space, which is front-facing by Direct3D's default, so the
    // back-face culling of the copy program keeps both triangles. They cover the whole target.
    const float vertices[] = {-1, 1, 0, 1, 1, 0, 1, -1, 0, -1, -1, 0};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    auto quadVertices = device.createVertexBuffer(sizeof(vertices), vertices);
    auto quadIndices = device.createIndexBuffer(sizeof(indices), indices);
    const PassProgram copy(
        device.shaders.getVertexShader("Shaders/Core/Passthrough/Vertex/Pos1_VS.cso")->shader.get(),
        device.shaders.getPixelShader("Shaders/Core/Passthrough/Pixel/PosHLoadTex_PS.cso")
            ->shader.get(),
        device.rasterizerStates.get(Presets::CullBack));
    // Binds the target, viewport, program, mesh and texture on every call, so a draw does not rely
    // on what an earlier draw or present() left bound. The vertex stride of 12 is three floats.
    const auto drawCopy = [&](ID3D11ShaderResourceView* view) {
        ID3D11RenderTargetView* rtv = target.renderTargetView.get();
        context->OMSetRenderTargets(1, &rtv, nullptr);
        const D3D11_VIEWPORT viewport{0, 0, 4, 4, 0, 1};
        context->RSSetViewports(1, &viewport);
        device.context.applyProgram(copy);
        device.context.bindMesh(quadVertices.get(), 12, quadIndices.get(), DXGI_FORMAT_R16_UINT,
                                InputLayouts::Pos1_Vertex, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        device.context.setPixelShaderResources(0, 1, &view);
        context->DrawIndexed(6, 0, 0);
    };

    constexpr int perThread = 24;
    std::vector<Loaded> results[2];
    std::atomic<int> finished{0};
    std::thread loaders[2];
    for (int t = 0; t < 2; ++t) {
        // The index is captured by value because the loop changes it while the thread runs. The
        // rest is captured by reference and outlives the threads, which are joined below.
        loaders[t] = std::thread([&, t] {
            load(device, t, perThread, results[t]);
            ++finished;
        });
    }
    int frames = 0;
    // At least one frame, even when both loaders are done before the frame thread looks.
    do {
        const float clear[4] = {0, 0, 0, 1};
        context->ClearRenderTargetView(target.renderTargetView.get(), clear);
        // Draws without a texture, because the result vectors belong to the loaders until they are
        // joined.
        drawCopy(nullptr);
        // Uses the sampler cache from this thread while the loaders are adding to it.
        device.samplerStates.get(Presets::PointClamp);
        device.present();
        ++frames;
    } while (finished.load() < 2);
    // Joining comes before the results are read, and a thread that is still joinable when
    // destroyed would end the process.
    for (auto& loader : loaders)
        loader.join();
    EXPECT_GT(frames, 0);

    ComPtr<ID3D11Resource> targetTexture;
    target.renderTargetView->GetResource(targetTexture.put());
    for (const auto& list : results) {
        ASSERT_EQ(list.size(), size_t(perThread));
        for (const Loaded& loaded : list) {
            ASSERT_TRUE(loaded.view);
            // Each texture has a single colour and the quad fills the target, so one pixel is
            // enough to compare, and nothing of the previous draw remains.
            drawCopy(loaded.view.get());
            const auto read = readTexture(device.device.get(), context,
                                          static_cast<ID3D11Texture2D*>(targetTexture.get()));
            EXPECT_EQ(pixelAt(read, 4, 2, 2), loaded.colour);
        }
    }
    // The loaders' five border colours plus PointClamp from the frame loop. The two rasterizer
    // states are CullBack, which the copy program shares, and CullNone. A higher count would mean
    // that equal descriptions were stored twice.
    EXPECT_EQ(device.samplerStates.size(), 6u);
    EXPECT_EQ(device.rasterizerStates.size(), 2u);
    EXPECT_TRUE(application.loggedErrors().empty());
    expectNoGlError(context);
}

} // namespace
} // namespace Vantor::Testing
