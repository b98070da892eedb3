#include "effects/tone_mapping.h"

#include "assets/full_screen_quad.h"
#include "graphics/device_context.h"
#include "graphics/graphics_device.h"
#include "shaders/Include/binding_slots.h"

#include <algorithm>

namespace Vantor {

namespace {

constexpr const char* fullScreenVertexShader = "Shaders/Core/Passthrough/Vertex/Pos1_VS.cso";
constexpr const char* texturedVertexShader = "Shaders/Core/Passthrough/Vertex/Pos1Tex1_VS.cso";

constexpr DXGI_FORMAT hdrFormat = DXGI_FORMAT_R16G16B16A16_FLOAT;

// Levels of a full mip chain of a square of `side` texels, less one.
uint32_t lastMipLevelOf(uint32_t side) {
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
          fullScreenProgram(device, texturedVertexShader,
                            "Shaders/Core/PostProcessing/ToneMapping/LogLuminance_PS.cso")),
      adaptationProgram(
          fullScreenProgram(device, fullScreenVertexShader,
                            "Shaders/Core/PostProcessing/ToneMapping/AdaptiveLuminance_PS.cso")),
      toneMapProgram(fullScreenProgram(device, fullScreenVertexShader,
                                       "Shaders/Core/PostProcessing/ToneMapping/ToneMap_PS.cso")),
      copyProgram(fullScreenProgram(device, fullScreenVertexShader,
                                    "Shaders/Core/Passthrough/Pixel/PosHLoadTex_PS.cso")),
      adaptationViewport(targetViewport(1, 1)), device(&device), quad(quad) {
    resize(width, height);
}

void ToneMapping::resize(uint32_t width, uint32_t height) {
    luminanceTarget = RenderTexture();
    adaptedLuminance = {};
    toneMappedTarget = RenderTexture();

    toneMappedTarget = RenderTexture(width, height, hdrFormat);
    const uint32_t side = luminanceDimension(std::min(width, height));
    luminanceTarget = RenderTexture(side, side);
    lastMipLevel = lastMipLevelOf(side);
    for (RenderTexture& adapted : adaptedLuminance)
        adapted = RenderTexture(1, 1, hdrFormat);
    luminanceViewport = targetViewport(side, side);
    screenViewport = targetViewport(width, height);
}

void ToneMapping::render(DeviceContext& context, RenderTexture& target) {
    quad.bind(context);
    bindConstants(context);
    measureLogLuminance(context, target);
    adaptLuminance(context);
    applyToneCurve(context, target);
    copyBack(context, target);
}

void ToneMapping::bindConstants(DeviceContext& context) {
    ConstantBuffer<ToneMappingConstants>& constants =
        device->constantBuffer<ToneMappingConstants>();
    constants.data = ToneMappingConstants{};
    constants.data.lastMipLevel = static_cast<int32_t>(lastMipLevel);
    constants.update(context);
    ID3D11Buffer* buffer = constants.buffer.get();
    context.immediateContext->PSSetConstantBuffers(EFFECT_CONSTANTS_SLOT, 1, &buffer);
}

void ToneMapping::drawInto(DeviceContext& context, ID3D11RenderTargetView* renderTarget,
                           const D3D11_VIEWPORT& viewport, const PassProgram& program) {
    context.immediateContext->RSSetViewports(1, &viewport);
    drawFullScreen(context, quad, renderTarget, program);
}

void ToneMapping::measureLogLuminance(DeviceContext& context, RenderTexture& target) {
    clearTarget(context, luminanceTarget.renderTargetView.get());
    setPixelInputs(context, target.shaderResourceView.get(), nullptr);
    drawInto(context, luminanceTarget.renderTargetView.get(), luminanceViewport,
             logLuminanceProgram);
    unbindPixelInputs(context);
}

void ToneMapping::adaptLuminance(DeviceContext& context) {
    currentAdapted ^= 1;
    // The last mip of the chain is the mean of the log-luminance image.
    context.immediateContext->GenerateMips(luminanceTarget.shaderResourceView.get());
    RenderTexture& output = adaptedLuminance[currentAdapted];
    RenderTexture& previous = adaptedLuminance[currentAdapted ^ 1];
    clearTarget(context, output.renderTargetView.get());
    setPixelInputs(context, luminanceTarget.shaderResourceView.get(),
                   previous.shaderResourceView.get());
    drawInto(context, output.renderTargetView.get(), adaptationViewport, adaptationProgram);
    unbindPixelInputs(context);
}

void ToneMapping::applyToneCurve(DeviceContext& context, RenderTexture& target) {
    clearTarget(context, toneMappedTarget.renderTargetView.get());
    setPixelInputs(context, target.shaderResourceView.get(),
                   adaptedLuminance[currentAdapted].shaderResourceView.get());
    drawInto(context, toneMappedTarget.renderTargetView.get(), screenViewport, toneMapProgram);
}

void ToneMapping::copyBack(DeviceContext& context, RenderTexture& target) {
    setPixelInputs(context, toneMappedTarget.shaderResourceView.get(), nullptr);
    drawInto(context, target.renderTargetView.get(), screenViewport, copyProgram);
    unbindPixelInputs(context);
}

} // namespace Vantor
