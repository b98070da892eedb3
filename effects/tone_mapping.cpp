/*
 * Turns an HDR image into a displayable one with three full-screen draws that must run in order.
 * The first fills the luminance square, whose mips are then generated; the second combines their
 * mean with the luminance adapted in the previous render; the third maps the image by the result.
 * What passes from one render to the next is currentAdapted and the two 1x1 targets, until resize
 * replaces the textures.
 */
#include "effects/tone_mapping.h"

#include "assets/full_screen_quad.h"
#include "graphics/device_context.h"
#include "graphics/graphics_device.h"
#include "shaders/Include/binding_slots.h"

#include <algorithm>

namespace Vantor {

namespace {

constexpr DXGI_FORMAT hdrFormat = DXGI_FORMAT_R16G16B16A16_FLOAT;

// Levels of a full mip chain of a square of `side` texels, less one.
uint32_t lastMipLevelOf(uint32_t side) {
    // Counts the halvings down to one texel: side 4 visits 4 and 2, so there are 3 levels and the
    // last index is 2. Side 1 gives 0.
    uint32_t levels = 1;
    for (uint32_t size = side; size > 1; size /= 2)
        ++levels;
    return levels - 1;
}

} // namespace

uint32_t luminanceDimension(uint32_t n) {
    if (n > 2048)
        return 2048;
    if (n > 4) {
        // The strict comparison keeps the result below n even when n is a power of two: 1080 gives
        // 1024, but 1024 gives 512.
        uint32_t side = 4;
        while (side * 2 < n)
            side *= 2;
        return side;
    }
    return n >= 3 ? 2 : 1;
}

ToneMapping::ToneMapping(GraphicsDevice& device, uint32_t width, uint32_t height,
                         const FullScreenQuad& quad)
    : logLuminanceProgram(
          fullScreenProgram(device, PassthroughVertexShader::textured,
                            "Shaders/Core/PostProcessing/ToneMapping/LogLuminance_PS.cso")),
      adaptationProgram(
          fullScreenProgram(device, PassthroughVertexShader::position,
                            "Shaders/Core/PostProcessing/ToneMapping/AdaptiveLuminance_PS.cso")),
      toneMapProgram(fullScreenProgram(device, PassthroughVertexShader::position,
                                       "Shaders/Core/PostProcessing/ToneMapping/ToneMap_PS.cso")),
      adaptationViewport(targetViewport(1, 1)), device(&device), quad(quad) {
    resize(width, height);
}

void ToneMapping::resize(uint32_t width, uint32_t height) {
    // The old textures are let go before new ones are created, so that both sets need not exist at
    // once. The adaptation history goes with them.
    luminanceTarget = RenderTexture();
    adaptedLuminance = {};

    // For 1920x1080 the smaller side 1080 gives a square of 1024 and a last mip level of 10.
    const uint32_t side = luminanceDimension(std::min(width, height));
    luminanceTarget = RenderTexture(*device, side, side);
    lastMipLevel = lastMipLevelOf(side);
    for (RenderTexture& adapted : adaptedLuminance)
        adapted = RenderTexture(*device, 1, 1, hdrFormat);
    luminanceViewport = targetViewport(side, side);
    screenViewport = targetViewport(width, height);
}

bool ToneMapping::render(DeviceContext& context, ID3D11ShaderResourceView* input,
                         RenderTexture& output, ID3D11RenderTargetView* lumaOutput) {
    // Checked before anything is bound or drawn, so a refused render also leaves currentAdapted
    // and the adaptation history as they were.
    if (!logLuminanceProgram.hasVertexAndPixelShaders() ||
        !adaptationProgram.hasVertexAndPixelShaders() || !toneMapProgram.hasVertexAndPixelShaders())
        return false;
    quad.bind(context);
    bindConstants(context);
    measureLogLuminance(context, input);
    adaptLuminance(context);
    applyToneCurve(context, input, output, lumaOutput);
    return true;
}

void ToneMapping::bindConstants(DeviceContext& context) {
    ConstantBuffer<ToneMappingConstants>& constants =
        device->constantBuffer<ToneMappingConstants>();
    // The buffer is fetched from the device rather than owned here, so it is refilled from the
    // defaults on each render before the level is set.
    constants.data = ToneMappingConstants{};
    constants.data.lastMipLevel = static_cast<int32_t>(lastMipLevel);
    constants.updateForPixelShader(context, EFFECT_CONSTANTS_SLOT);
}

void ToneMapping::measureLogLuminance(DeviceContext& context, ID3D11ShaderResourceView* input) {
    drawFullScreen(context, quad,
                   {.name = "tone mapping",
                    .targets = {luminanceTarget.renderTargetView.get()},
                    .viewport = luminanceViewport},
                   {input}, logLuminanceProgram);
}

void ToneMapping::adaptLuminance(DeviceContext& context) {
    // Flips between 0 and 1, so the target written in the last render becomes the input and the
    // older one is overwritten. This must come before the two references below are taken.
    currentAdapted ^= 1;
    // The last mip of the chain is the mean of the log-luminance image.
    context.immediateContext->GenerateMips(luminanceTarget.shaderResourceView.get());
    // Two textures are needed because Direct3D 11 cannot read a texture in the same draw that
    // renders to it.
    const RenderTexture& output = adaptedLuminance[currentAdapted];
    const RenderTexture& previous = adaptedLuminance[currentAdapted ^ 1];
    drawFullScreen(context, quad,
                   {.name = "tone mapping",
                    .targets = {output.renderTargetView.get()},
                    .viewport = adaptationViewport},
                   {luminanceTarget.shaderResourceView.get(), previous.shaderResourceView.get()},
                   adaptationProgram);
}

void ToneMapping::applyToneCurve(DeviceContext& context, ID3D11ShaderResourceView* input,
                                 RenderTexture& output, ID3D11RenderTargetView* lumaOutput) {
    // currentAdapted already names the target adaptLuminance has just written, so the exposure
    // follows this frame's measurement.
    drawFullScreen(context, quad,
                   {.name = "tone mapping",
                    .targets = {output.renderTargetView.get(), lumaOutput},
                    .viewport = screenViewport},
                   {input, adaptedLuminance[currentAdapted].shaderResourceView.get()},
                   toneMapProgram);
}

} // namespace Vantor
