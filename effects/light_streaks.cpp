/*
 * Smears an image towards a light's position into an intermediate target, then stretches that
 * target over the destination and adds it there. A render first stores the light position and
 * uploads the constants, binds the sampler and quad that both draws share, and then runs the two
 * draws in order, as the second reads what the first wrote. `resize` must run again after
 * `halfResolution` changes, because the target and its viewport are sized only there.
 */
#include "effects/light_streaks.h"

#include "assets/full_screen_quad.h"
#include "graphics/device_context.h"
#include "graphics/graphics_device.h"
#include "graphics/render_state_presets.h"
#include "shaders/Include/binding_slots.h"

#include <algorithm>

namespace Vantor {

namespace {

constexpr const char* passName = "light streaks";

// Half of `extent`, truncated; never 0, which no texture can have.
uint32_t halfOf(uint32_t extent) {
    // 1081 gives 540.5, cut to 540; 1 gives 0.5, cut to 0 and raised to 1.
    return std::max(uint32_t(float(extent) * 0.5f), 1u);
}

// Blending is set on the program itself, so the draw that uses it keeps the destination's
// contents.
PassProgram additiveProgram(GraphicsDevice& device, const char* pixelShaderPath) {
    PassProgram program =
        fullScreenProgram(device, PassthroughVertexShader::textured, pixelShaderPath);
    program.blendState = device.blendStates.get(RenderStatePresets::AdditiveBlend);
    return program;
}

} // namespace

LightStreaks::LightStreaks(GraphicsDevice& device, uint32_t width, uint32_t height,
                           const FullScreenQuad& quad)
    : constants(device.ownConstantBuffer<LightStreaksConstants>()),
      streaksProgram(
          fullScreenProgram(device, PassthroughVertexShader::textured,
                            "Shaders/Core/PostProcessing/LightStreaks/LightStreaks_PS.cso")),
      addBackProgram(
          additiveProgram(device, "Shaders/Core/Passthrough/Pixel/PosHSampleTexLvlZero_PS.cso")),
      sampler(device.samplerStates.get(RenderStatePresets::BilinearClamp)), quad(quad),
      device(device) {
    resize(width, height);
}

void LightStreaks::resize(uint32_t width, uint32_t height) {
    streakTarget = RenderTexture();
    fullViewport = targetViewport(width, height);
    const uint32_t streakWidth = halfResolution ? halfOf(width) : width;
    const uint32_t streakHeight = halfResolution ? halfOf(height) : height;
    // Takes the full size when `halfResolution` is off: it has to match the streak target, or the
    // streaks would cover only part of it or be cut off.
    halfViewport = targetViewport(streakWidth, streakHeight);
    streakTarget = RenderTexture(device, streakWidth, streakHeight, DXGI_FORMAT_R16G16B16A16_FLOAT);
}

void LightStreaks::render(DeviceContext& context, ID3D11ShaderResourceView* source,
                          ID3D11RenderTargetView* destination, float2 lightPosition) {
    bindConstants(context, lightPosition);
    context.setSampler(ShaderStage::Pixel, PASS_SAMPLER_SLOT, sampler);
    quad.bind(context);
    drawStreaks(context, source);
    addOnto(context, destination);
}

void LightStreaks::bindConstants(DeviceContext& context, float2 lightPosition) {
    // The position joins the values the owner has set in the same constants, such as the exposure,
    // and one upload carries them all.
    constants.data.lightPosition = lightPosition;
    constants.updateForPixelShader(context, EFFECT_CONSTANTS_SLOT);
}

void LightStreaks::drawStreaks(DeviceContext& context, ID3D11ShaderResourceView* source) {
    drawFullScreen(context, quad,
                   {.name = passName,
                    .targets = {streakTarget.renderTargetView.get()},
                    .viewport = halfViewport},
                   {source}, streaksProgram);
}

void LightStreaks::addOnto(DeviceContext& context, ID3D11RenderTargetView* destination) {
    // The viewport has the destination's size, so a half-size streak image is enlarged here
    // through the bilinear sampler.
    drawFullScreen(context, quad,
                   {.name = passName, .targets = {destination}, .viewport = fullViewport},
                   {streakTarget.shaderResourceView.get()}, addBackProgram);
}

} // namespace Vantor
