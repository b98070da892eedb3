// One tone-mapping render of an 800 x 600 HDR view target on the graphics driver: log
// luminance, mip reduction, adaptation, the filmic curve and the copy back.

#include "demo/vantor_demo_application.h"
#include "effects/tone_mapping.h"
#include "graphics/graphics_device.h"
#include "graphics/render_targets.h"
#include "renderer/render_system.h"

#include <benchmark/benchmark.h>

namespace {

using namespace Vantor;

void ToneMapping800x600(benchmark::State& state) {
    DemoRunOptions options;
    options.launch.headless = true;
    VantorDemoApplication application(std::move(options));
    gApplication = &application;
    if (!application.initialize(nullptr) || !application.renderSystem) {
        state.SkipWithError("the application did not start");
        return;
    }
    GraphicsDevice& device = application.device;
    {
        constexpr uint32_t width = 800, height = 600;
        ToneMapping toneMapping(device, width, height,
                                FullScreenQuadView::of(*application.renderSystem->fullScreenQuad));
        RenderTexture target(width, height, DXGI_FORMAT_R16G16B16A16_FLOAT);
        ID3D11DeviceContext* immediate = device.context.immediateContext.get();
        const float hdr[4] = {4.0f, 2.0f, 0.5f, 1.0f};
        immediate->ClearRenderTargetView(target.renderTargetView.get(), hdr);

        // Each render ends with a one-texel read of the target, so the time includes the
        // driver's drawing.
        D3D11_TEXTURE2D_DESC stagingDesc{};
        stagingDesc.Width = stagingDesc.Height = stagingDesc.MipLevels = stagingDesc.ArraySize = 1;
        stagingDesc.Format = DXGI_FORMAT_R16G16B16A16_FLOAT;
        stagingDesc.SampleDesc.Count = 1;
        stagingDesc.Usage = D3D11_USAGE_STAGING;
        stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ComPtr<ID3D11Texture2D> staging = device.createTexture2D(stagingDesc);
        ComPtr<ID3D11Resource> targetTexture;
        target.renderTargetView->GetResource(targetTexture.put());
        const D3D11_BOX texel{400, 300, 0, 401, 301, 1};
        for (auto _ : state) {
            toneMapping.render(device.context, target);
            immediate->CopySubresourceRegion(staging.get(), 0, 0, 0, 0, targetTexture.get(), 0,
                                             &texel);
            D3D11_MAPPED_SUBRESOURCE mapped;
            if (SUCCEEDED(immediate->Map(staging.get(), 0, D3D11_MAP_READ, 0, &mapped))) {
                benchmark::DoNotOptimize(*static_cast<const uint16_t*>(mapped.pData));
                immediate->Unmap(staging.get(), 0);
            }
        }
    }
    gApplication = nullptr;
}
BENCHMARK(ToneMapping800x600)->Unit(benchmark::kMillisecond);

} // namespace
