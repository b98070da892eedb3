// One tone-mapping render of an 800 x 600 HDR view target on the graphics driver: log
// luminance, mip reduction, adaptation, the filmic curve and the copy back.

#include "demo/vantor_demo_application.h"
#include "effects/tone_mapping.h"
#include "graphics/graphics_device.h"
#include "graphics/render_targets.h"
#include "renderer/render_system.h"
#include "texel_read_back.h"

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
        const float hdr[4] = {4.0f, 2.0f, 0.5f, 1.0f};
        device.context.immediateContext->ClearRenderTargetView(target.renderTargetView.get(), hdr);
        TexelReadBack readBack(device, target.renderTargetView.get(),
                               DXGI_FORMAT_R16G16B16A16_FLOAT);
        for (auto _ : state) {
            toneMapping.render(device.context, target);
            readBack.read();
        }
    }
    gApplication = nullptr;
}
BENCHMARK(ToneMapping800x600)->Unit(benchmark::kMillisecond);

} // namespace
