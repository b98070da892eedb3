/*
 * Blurs an image along per-pixel velocity in a single full-screen draw, with the velocity scaled
 * by the ratio of a target frame time to the real one. It owns no render target, so `resize` only
 * has to update the viewport.
 */
#include "effects/motion_blur.h"

#include "assets/full_screen_quad.h"
#include "graphics/device_context.h"
#include "graphics/graphics_device.h"
#include "shaders/Include/binding_slots.h"

namespace Vantor {

MotionBlur::MotionBlur(GraphicsDevice& device, uint32_t width, uint32_t height,
                       const FullScreenQuad& quad)
    : blurProgram(fullScreenProgram(device, PassthroughVertexShader::position,
                                    "Shaders/Core/PostProcessing/MotionBlur/MotionBlur_PS.cso")),
      constants(device.ownConstantBuffer<MotionBlurConstants>()), quad(quad) {
    resize(width, height);
    targetFrameTime = 1.0f / 60.0f;
    constants.data.sampleCount = 128;
}

void MotionBlur::resize(uint32_t width, uint32_t height) {
    viewport = targetViewport(width, height);
}

bool MotionBlur::render(DeviceContext& context, const RenderTexture& velocityTarget,
                        ID3D11ShaderResourceView* input, RenderTexture& output, float frameTime) {
    // Negating the comparison also turns away NaN, and the division in `bindConstants` never sees
    // a zero frame time.
    if (!(frameTime > 0.0f) || !blurProgram.hasVertexAndPixelShaders())
        return false;
    bindConstants(context, frameTime);
    quad.bind(context);
    drawFullScreen(
        context, quad,
        {.name = "motion blur", .targets = {output.renderTargetView.get()}, .viewport = viewport},
        {velocityTarget.shaderResourceView.get(), input}, blurProgram);
    return true;
}

void MotionBlur::bindConstants(DeviceContext& context, float frameTime) {
    // With a target of 1/60 s, a frame of 1/30 s gives 0.5 and one of 1/120 s gives 2, so the same
    // on-screen speed blurs over the same length at both rates.
    constants.data.velocityScale = targetFrameTime / frameTime;
    constants.updateForPixelShader(context, EFFECT_CONSTANTS_SLOT);
}

} // namespace Vantor
