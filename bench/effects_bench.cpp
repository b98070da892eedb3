// Post effects from an 800 x 600 view target into an output target on the graphics driver. Tone
// mapping: log luminance, mip reduction, adaptation and the filmic curve. FXAA: the luma pass and
// the filter pass. Motion blur: the blur pass. Light streaks: the half-size radial blur and the
// additive upsample. Bloom: the half-size downsample, the quarter-size bright pass, four rounds
// of separable blur and the additive composite. Lens flare: the quarter-size bright pass, the
// ghosts and halo, two rounds of blur and the additive finalize. Ambient occlusion: the half-size
// occlusion pass, the upsample and eight bilateral rounds. Subsurface scattering: the marking
// pass and both blur passes. Reflections: every pass of each mode.

#include "cameras/base_camera.h"
#include "effects/bloom.h"
#include "effects/fxaa.h"
#include "effects/hi_z_cone_traced_ssr.h"
#include "effects/lens_flare.h"
#include "effects/light_streaks.h"
#include "effects/motion_blur.h"
#include "effects/separable_sss.h"
#include "effects/ssao.h"
#include "effects/sslr.h"
#include "effects/tone_mapping.h"
#include "graphics/graphics_device.h"
#include "graphics/render_targets.h"
#include "headless_application.h"
#include "renderer/render_system.h"
#include "texel_read_back.h"

#include <benchmark/benchmark.h>

namespace {

using namespace Vantor;

// Runs `measure` with the device and full-screen quad of the headless demo application.
template <class Measure> void withApplication(benchmark::State& state, Measure measure) {
    withHeadlessApplication(state, [&](VantorDemoApplication& application) {
        measure(application.device, *application.renderSystem->fullScreenQuad);
    });
}

constexpr uint32_t width = 800, height = 600;

// Times `effect.render` from an 800 x 600 view target cleared to `colour`, to the last pixel
// drawn into the output.
template <class Effect>
void renderRepeatedly(benchmark::State& state, GraphicsDevice& device, Effect& effect,
                      const float (&colour)[4]) {
    RenderTexture target(device, width, height, DXGI_FORMAT_R16G16B16A16_FLOAT);
    RenderTexture output(device, width, height, DXGI_FORMAT_R16G16B16A16_FLOAT);
    device.context.immediateContext->ClearRenderTargetView(target.renderTargetView.get(), colour);
    TexelReadBack readBack(device, output.renderTargetView.get(), DXGI_FORMAT_R16G16B16A16_FLOAT);
    for (auto _ : state) {
        effect.render(device.context, target.shaderResourceView.get(), output);
        readBack.read();
    }
}

void ToneMapping800x600(benchmark::State& state) {
    withApplication(state, [&](GraphicsDevice& device, const FullScreenQuad& quad) {
        ToneMapping toneMapping(device, width, height, quad);
        renderRepeatedly(state, device, toneMapping, {4.0f, 2.0f, 0.5f, 1.0f});
    });
}
BENCHMARK(ToneMapping800x600)->Unit(benchmark::kMillisecond);

// A flat target costs the luma pass and the early exit of the filter everywhere; the bench is
// the floor of the effect's cost, edges add the search along them.
void FXAA800x600(benchmark::State& state) {
    withApplication(state, [&](GraphicsDevice& device, const FullScreenQuad& quad) {
        FXAA fxaa(device, width, height, quad);
        renderRepeatedly(state, device, fxaa, {0.5f, 0.25f, 0.75f, 1.0f});
    });
}
BENCHMARK(FXAA800x600)->Unit(benchmark::kMillisecond);

// The motion blur pass with its velocity target bound alongside the view target.
struct MotionBlurWithVelocity {
    void render(DeviceContext& context, ID3D11ShaderResourceView* input, RenderTexture& output) {
        motionBlur.render(context, velocity, input, output, 1.0f / 60.0f);
    }
    MotionBlur& motionBlur;
    RenderTexture& velocity;
};

// Every pixel moves state.range(0) pixels to the right a frame: 0 is the still image (one read a
// pixel), 16 a brisk camera pan (17 samples a pixel).
void MotionBlur800x600(benchmark::State& state) {
    withApplication(state, [&](GraphicsDevice& device, const FullScreenQuad& quad) {
        MotionBlur motionBlur(device, width, height, quad);
        RenderTexture velocity(device, width, height, DXGI_FORMAT_R16G16B16A16_FLOAT);
        const float travel[4] = {float(state.range(0)) / float(width), 0.0f, 0.0f, 0.0f};
        device.context.immediateContext->ClearRenderTargetView(velocity.renderTargetView.get(),
                                                               travel);
        MotionBlurWithVelocity effect{motionBlur, velocity};
        renderRepeatedly(state, device, effect, {4.0f, 2.0f, 0.5f, 1.0f});
    });
}
BENCHMARK(MotionBlur800x600)->Arg(0)->Arg(16)->Unit(benchmark::kMillisecond);

// The streaks of the view target towards the screen's centre, added onto the output.
struct LightStreaksTowardsCentre {
    void render(DeviceContext& context, ID3D11ShaderResourceView* input, RenderTexture& output) {
        streaks.render(context, input, output.renderTargetView.get(), {0.5f, 0.5f});
    }
    LightStreaks& streaks;
};

// 200 samples for each pixel of the 400 x 300 streak target, whatever the image holds. The
// driver draws on worker threads: the CPU time is the whole process's.
void LightStreaks800x600(benchmark::State& state) {
    withApplication(state, [&](GraphicsDevice& device, const FullScreenQuad& quad) {
        LightStreaks streaks(device, width, height, quad);
        LightStreaksTowardsCentre effect{streaks};
        renderRepeatedly(state, device, effect, {4.0f, 2.0f, 0.5f, 1.0f});
    });
}
BENCHMARK(LightStreaks800x600)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// An effect that adds light onto the image it is given, timed adding onto the output.
template <class Effect> struct AddingOntoOutput {
    void render(DeviceContext& context, ID3D11ShaderResourceView* input, RenderTexture& output) {
        effect.render(context, input, output.renderTargetView.get());
    }
    Effect& effect;
};

// The view target is bright enough to pass both thresholds everywhere; the cost does not depend
// on the image.
void Bloom800x600(benchmark::State& state) {
    withApplication(state, [&](GraphicsDevice& device, const FullScreenQuad& quad) {
        Bloom bloom(device, width, height, quad);
        AddingOntoOutput<Bloom> effect{bloom};
        renderRepeatedly(state, device, effect, {4.0f, 2.0f, 0.5f, 1.0f});
    });
}
BENCHMARK(Bloom800x600)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void LensFlare800x600(benchmark::State& state) {
    withApplication(state, [&](GraphicsDevice& device, const FullScreenQuad& quad) {
        LensFlare lensFlare(device, width, height, quad);
        lensFlare.setBrightPassThreshold(1.0f);
        AddingOntoOutput<LensFlare> effect{lensFlare};
        renderRepeatedly(state, device, effect, {4.0f, 2.0f, 0.5f, 1.0f});
    });
}
BENCHMARK(LensFlare800x600)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// An 800 x 600 G-buffer seen through a 45-degree camera: every pixel a wall facing the camera
// at depth value 0.99 (nothing is sky), its material carrying the subsurface mark, so each effect
// does its full work everywhere. The view constants are bound as a view's are.
struct MarkedWall {
    MarkedWall(GraphicsDevice& device) : gBuffer(device, width, height) {
        camera.setProjection(0.785398f, float(width), float(height), 0.1f, 100.0f);
        camera.update();
        ConstantBuffer<ViewConstants>& view = device.constantBuffer<ViewConstants>();
        view.data = makeViewConstants(camera, width, height, 1.0f / 60.0f, 0);
        view.update(device.context);
        ID3D11Buffer* raw = view.buffer.get();
        ID3D11DeviceContext* immediate = device.context.immediateContext.get();
        immediate->VSSetConstantBuffers(VIEW_CONSTANTS_SLOT, 1, &raw);
        immediate->PSSetConstantBuffers(VIEW_CONSTANTS_SLOT, 1, &raw);
        // (1, 1) is the octahedral code of the normal (0, 0, -1); alpha 1 is the mark.
        const float facingAndMarked[4] = {1.0f, 1.0f, 0.5f, 1.0f};
        immediate->ClearRenderTargetView(gBuffer.target0.renderTargetView.get(), facingAndMarked);
        immediate->ClearDepthStencilView(gBuffer.depth.depthStencilView.get(), D3D11_CLEAR_DEPTH,
                                         0.99f, 0);
    }

    BaseCamera camera;
    GBuffer gBuffer;
};

// 14 depth samples for each pixel of the 400 x 300 occlusion target, the upsample and the
// masks over 800 x 600, then 16 blur passes over four pixels a texel.
void SSAO800x600(benchmark::State& state) {
    withApplication(state, [&](GraphicsDevice& device, const FullScreenQuad& quad) {
        MarkedWall wall(device);
        SSAO ssao(device, width, height, quad);
        TexelReadBack readBack(device, ssao.blurTargetA.renderTargetView.get(),
                               DXGI_FORMAT_R16_FLOAT);
        for (auto _ : state) {
            ssao.render(device.context, wall.gBuffer.target0.shaderResourceView.get(),
                        wall.gBuffer.depth.shaderResourceView.get());
            readBack.read();
        }
    });
}
BENCHMARK(SSAO800x600)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// Every pixel marked: the marking pass and two seven-tap blurs over the whole diffuse target.
void SeparableSSS800x600(benchmark::State& state) {
    withApplication(state, [&](GraphicsDevice& device, const FullScreenQuad& quad) {
        MarkedWall wall(device);
        SeparableSSS sss(device, width, height, quad);
        RenderTexture diffuse(device, width, height, DXGI_FORMAT_R16G16B16A16_FLOAT);
        const float light[4] = {0.5f, 0.25f, 0.125f, 1.0f};
        device.context.immediateContext->ClearRenderTargetView(diffuse.renderTargetView.get(),
                                                               light);
        TexelReadBack readBack(device, diffuse.renderTargetView.get(),
                               DXGI_FORMAT_R16G16B16A16_FLOAT);
        for (auto _ : state) {
            sss.render(device.context, diffuse, wall.gBuffer.inputs());
            readBack.read();
        }
    });
}
BENCHMARK(SeparableSSS800x600)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// An 800 x 600 G-buffer of a surface at depth value 0.99 whose normals all point up, half rough,
// reflecting fully: every pixel traces a ray up the screen and gathers a cone. Mode 1: the seed,
// the depth pyramid, the visibility and colour pyramids, the trace and the cone pass. Mode 2:
// the trace, the colour pyramid, the subtract and the cone pass.
void Reflections800x600(benchmark::State& state) {
    withApplication(state, [&](GraphicsDevice& device, const FullScreenQuad& quad) {
        MarkedWall wall(device);
        ID3D11DeviceContext* immediate = device.context.immediateContext.get();
        // (0, 1) is the octahedral code of the normal (0, 1, 0).
        const float upAndHalfRough[4] = {0.0f, 1.0f, 0.5f, 0.0f};
        immediate->ClearRenderTargetView(wall.gBuffer.target0.renderTargetView.get(),
                                         upAndHalfRough);
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        immediate->ClearRenderTargetView(wall.gBuffer.target2.renderTargetView.get(), white);
        const ReflectionInputs inputs{wall.gBuffer.target0.shaderResourceView.get(),
                                      wall.gBuffer.target2.shaderResourceView.get(),
                                      wall.gBuffer.depth.shaderResourceView.get()};
        RenderTexture target(device, width, height, DXGI_FORMAT_R16G16B16A16_FLOAT);
        RenderTexture indirectSpecular(device, width, height, DXGI_FORMAT_R16G16B16A16_FLOAT);
        const float light[4] = {0.5f, 0.25f, 0.125f, 1.0f};
        immediate->ClearRenderTargetView(target.renderTargetView.get(), light);
        immediate->ClearRenderTargetView(indirectSpecular.renderTargetView.get(), light);
        TexelReadBack readBack(device, target.renderTargetView.get(),
                               DXGI_FORMAT_R16G16B16A16_FLOAT);
        if (state.range(0) == 1) {
            HiZConeTracedSSR reflections(device, width, height, quad);
            for (auto _ : state) {
                reflections.render(device.context, target, inputs);
                readBack.read();
            }
        } else {
            SSLR reflections(device, width, height, quad);
            for (auto _ : state) {
                reflections.render(device.context, 0.1f, 100.0f, inputs, target, indirectSpecular);
                readBack.read();
            }
        }
    });
}
BENCHMARK(Reflections800x600)
    ->Arg(1)
    ->Arg(2)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
