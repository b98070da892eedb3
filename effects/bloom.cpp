/*
 * Turns the bright parts of an image into a glow and adds it to a destination through a chain of
 * full-screen draws. The source, halved first in the quarter mode, passes the threshold into the
 * first blur target, is blurred back and forth between the two blur targets and is then drawn
 * additively at full size. The targets and viewports come from resize, so it must run again after
 * the image size or downsampleMode changes. The passes share the quad, sampler and constants that
 * render binds once before them.
 */
#include "effects/bloom.h"

#include "assets/full_screen_quad.h"
#include "graphics/device_context.h"
#include "graphics/graphics_device.h"
#include "graphics/render_state_presets.h"
#include "shaders/Include/binding_slots.h"

#include <algorithm>

namespace Vantor {

namespace {

constexpr const char* passName = "bloom";

// The factor applies to each side, not to the area, so Quarter leaves a sixteenth of the texels.
// Quarter breaks out to the last return, which also catches a value outside the enum, so every
// path yields a factor.
float downsampleFactor(Bloom::DownsampleMode mode) {
    switch (mode) {
    case Bloom::DownsampleMode::Full:
        return 1.0f;
    case Bloom::DownsampleMode::Half:
        return 0.5f;
    case Bloom::DownsampleMode::Quarter:
        break;
    }
    return 0.25f;
}

} // namespace

// The quad and the device are kept as references and must outlive this object. resize runs in the
// body because it reads the device member and downsampleMode, both of which are set by then.
Bloom::Bloom(GraphicsDevice& device, uint32_t width, uint32_t height, const FullScreenQuad& quad)
    : downsampleProgram(
          fullScreenProgram(device, PassthroughVertexShader::textured,
                            "Shaders/Core/Passthrough/Pixel/PosHSampleTexLvlZero_PS.cso")),
      brightPassProgram(fullScreenProgram(device, PassthroughVertexShader::textured,
                                          "Shaders/Core/PostProcessing/Bloom/BrightPass_PS.cso")),
      horizontalBlurProgram(
          fullScreenProgram(device, PassthroughVertexShader::position,
                            "Shaders/Core/PostProcessing/Blur/GaussianHorizontal_PS.cso")),
      verticalBlurProgram(
          fullScreenProgram(device, PassthroughVertexShader::position,
                            "Shaders/Core/PostProcessing/Blur/GaussianVertical_PS.cso")),
      compositeProgram(fullScreenProgram(device, PassthroughVertexShader::textured,
                                         "Shaders/Core/PostProcessing/Bloom/Bloom_PS.cso")),
      sampler(device.samplerStates.get(RenderStatePresets::BilinearClamp)), quad(quad),
      device(device) {
    // Without additive blending the composite draw would replace the destination instead of
    // brightening it.
    compositeProgram.blendState = device.blendStates.get(RenderStatePresets::AdditiveBlend);
    resize(width, height);
}

// The lower bound matters for tiny images, as a texture cannot have a side of zero. In the quarter
// mode 1921 gives 480.25 and then 480, while 3 gives 0.75, which truncates to 0 and is raised to
// 1.
uint32_t Bloom::reducedExtent(uint32_t extent, DownsampleMode mode) {
    return std::max(uint32_t(float(extent) * downsampleFactor(mode)), 1u);
}

// Empties the old targets before creating new ones, so that this object does not hold both sets at
// once. Outside the quarter mode halfTarget stays empty, which canRender accepts.
void Bloom::resize(uint32_t newWidth, uint32_t newHeight) {
    for (RenderTexture& target : blurTargets)
        target = RenderTexture();
    halfTarget = RenderTexture();
    width = newWidth;
    height = newHeight;
    const uint32_t reducedWidth = reducedExtent(width, downsampleMode);
    const uint32_t reducedHeight = reducedExtent(height, downsampleMode);
    for (RenderTexture& target : blurTargets)
        target = RenderTexture(device, reducedWidth, reducedHeight, DXGI_FORMAT_R16G16B16A16_FLOAT);
    // The half viewport keeps the fraction of an odd size; the half target is truncated.
    halfViewport = {0.0f, 0.0f, float(width) * 0.5f, float(height) * 0.5f, 0.0f, 1.0f};
    // Built from the truncated sizes, so it matches the blur targets exactly: a 1921 x 1080 image
    // in the quarter mode gives 480 x 270 here, while halfViewport is 960.5 wide.
    reducedViewport = targetViewport(reducedWidth, reducedHeight);
    fullViewport = targetViewport(width, height);
    if (downsampleMode == DownsampleMode::Quarter)
        halfTarget = RenderTexture(device, reducedExtent(width, DownsampleMode::Half),
                                   reducedExtent(height, DownsampleMode::Half),
                                   DXGI_FORMAT_R16G16B16A16_FLOAT);
}

// The downsampling program and the half target count only in the quarter mode. Switching to that
// mode without a resize leaves halfTarget empty, so this returns false until resize is called.
bool Bloom::canRender() const {
    const bool downsamples = downsampleMode == DownsampleMode::Quarter;
    const bool programs = brightPassProgram.hasVertexAndPixelShaders() &&
                          horizontalBlurProgram.hasVertexAndPixelShaders() &&
                          verticalBlurProgram.hasVertexAndPixelShaders() &&
                          compositeProgram.hasVertexAndPixelShaders() &&
                          (!downsamples || downsampleProgram.hasVertexAndPixelShaders());
    const bool targets = blurTargets[0].isComplete() && blurTargets[1].isComplete() &&
                         (!downsamples || halfTarget.isComplete());
    return programs && targets;
}

bool Bloom::render(DeviceContext& context, ID3D11ShaderResourceView* source,
                   ID3D11RenderTargetView* destination) {
    if (!canRender())
        return false;
    // The threshold is copied on each call, so a change to brightThreshold shows in the next
    // render.
    ConstantBuffer<BloomConstants>& constants = device.constantBuffer<BloomConstants>();
    constants.data.brightThreshold = brightThreshold;
    constants.updateForPixelShader(context, EFFECT_CONSTANTS_SLOT);
    context.setSampler(ShaderStage::Pixel, PASS_SAMPLER_SLOT, sampler);
    quad.bind(context);
    // The argument is evaluated first, so the half-size draw is finished before the bright pass
    // begins. After this statement the source is no longer read, which lets the composite write to
    // the same texture.
    brightPass(context, downsample(context, source));
    blur(context);
    composite(context, destination);
    return true;
}

// In the quarter mode the image first goes to half size, so that each texel of the bright pass
// averages a 4 x 4 block of the image; the other modes read the image itself.
ID3D11ShaderResourceView* Bloom::downsample(DeviceContext& context,
                                            ID3D11ShaderResourceView* source) {
    if (downsampleMode != DownsampleMode::Quarter)
        return source;
    drawFullScreen(context, quad,
                   {.name = passName,
                    .targets = {halfTarget.renderTargetView.get()},
                    .viewport = halfViewport,
                    .clearColour = transparentBlack},
                   {source}, downsampleProgram);
    return halfTarget.shaderResourceView.get();
}

void Bloom::brightPass(DeviceContext& context, ID3D11ShaderResourceView* source) {
    drawFullScreen(context, quad,
                   {.name = passName,
                    .targets = {blurTargets[0].renderTargetView.get()},
                    .viewport = reducedViewport},
                   {source}, brightPassProgram);
}

// Each round goes from target 0 to target 1 and back, because a texture cannot be read while it is
// the render target. The result therefore ends in blurTargets[0] for any number of rounds; with
// zero rounds the composite gets the unblurred bright pass. The default of 4 makes 8 draws.
void Bloom::blur(DeviceContext& context) {
    for (uint32_t round = 0; round < blurIterations; ++round) {
        drawFullScreen(context, quad,
                       {.name = passName,
                        .targets = {blurTargets[1].renderTargetView.get()},
                        .viewport = reducedViewport},
                       {blurTargets[0].shaderResourceView.get()}, horizontalBlurProgram);
        drawFullScreen(context, quad,
                       {.name = passName,
                        .targets = {blurTargets[0].renderTargetView.get()},
                        .viewport = reducedViewport},
                       {blurTargets[1].shaderResourceView.get()}, verticalBlurProgram);
    }
}

// Drawing the reduced texture over the full viewport is what enlarges the glow to image size. No
// clear colour is given, since the blend needs the existing contents.
void Bloom::composite(DeviceContext& context, ID3D11RenderTargetView* destination) {
    drawFullScreen(context, quad,
                   {.name = passName, .targets = {destination}, .viewport = fullViewport},
                   {blurTargets[0].shaderResourceView.get()}, compositeProgram);
}

} // namespace Vantor
