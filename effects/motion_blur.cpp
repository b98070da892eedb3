#include "effects/motion_blur.h"

#include "assets/full_screen_quad.h"
#include "graphics/device_context.h"
#include "graphics/graphics_device.h"
#include "shaders/Include/binding_slots.h"

namespace Vantor {

namespace {

constexpr const char* fullScreenVertexShader = "Shaders/Core/Passthrough/Vertex/Pos1_VS.cso";

} // namespace

MotionBlur::MotionBlur(GraphicsDevice& device, uint32_t width, uint32_t height,
                       const FullScreenQuad& quad)
    : blurProgram(fullScreenProgram(device, fullScreenVertexShader,
                                    "Shaders/Core/PostProcessing/MotionBlur/MotionBlur_PS.cso")),
      copyProgram(fullScreenProgram(device, fullScreenVertexShader,
                                    "Shaders/Core/Passthrough/Pixel/PosHLoadTex_PS.cso")),
      constants(device.ownConstantBuffer<MotionBlurConstants>()), quad(quad) {
    resize(width, height);
    targetFrameTime = 1.0f / 60.0f;
    constants.data.sampleCount = 128;
}

void MotionBlur::resize(uint32_t width, uint32_t height) {
    blurTarget = RenderTexture();
    blurTarget = RenderTexture(width, height, DXGI_FORMAT_R16G16B16A16_FLOAT);
    viewport = targetViewport(width, height);
}

void MotionBlur::render(DeviceContext& context, RenderTexture& velocityTarget,
                        RenderTexture& target, float frameTime) {
    if (!(frameTime > 0.0f))
        return;
    context.immediateContext->RSSetViewports(1, &viewport);
    bindConstants(context, frameTime);
    quad.bind(context);
    blurInto(context, velocityTarget, target);
    copyBack(context, target);
}

void MotionBlur::bindConstants(DeviceContext& context, float frameTime) {
    constants.data.velocityScale = targetFrameTime / frameTime;
    constants.update(context);
    ID3D11Buffer* buffer = constants.buffer.get();
    context.immediateContext->PSSetConstantBuffers(EFFECT_CONSTANTS_SLOT, 1, &buffer);
}

void MotionBlur::blurInto(DeviceContext& context, RenderTexture& velocityTarget,
                          RenderTexture& target) {
    clearTarget(context, blurTarget.renderTargetView.get());
    setPixelInputs(context, velocityTarget.shaderResourceView.get(),
                   target.shaderResourceView.get());
    drawFullScreen(context, quad, blurTarget.renderTargetView.get(), blurProgram);
    unbindPixelInputs(context);
}

void MotionBlur::copyBack(DeviceContext& context, RenderTexture& target) {
    setPixelInputs(context, blurTarget.shaderResourceView.get(), nullptr);
    drawFullScreen(context, quad, target.renderTargetView.get(), copyProgram);
    unbindPixelInputs(context);
}

} // namespace Vantor
