/*
 * Builds a flare from the bright parts of an HDR image in two reduced-size targets and blends it
 * onto a destination. Each render uploads the constants, then draws the bright pass, the feature
 * pass, the blur rounds and the final composite, with the two targets trading places as input and
 * output. The reduced size, the viewports and the texel size come from `resize`, which the
 * constructor calls, so a changed `downsampleMode` takes effect only at the next `resize`. The
 * threshold and scale setters only change stored constants, which reach the shaders at the next
 * render that draws.
 */
#include "effects/lens_flare.h"

#include "assets/full_screen_quad.h"
#include "graphics/device_context.h"
#include "graphics/graphics_device.h"
#include "graphics/render_state_presets.h"
#include "shaders/Include/binding_slots.h"

#include <algorithm>

namespace Vantor {

namespace {

constexpr const char* passName = "lens flare";

PassProgram texturedProgram(GraphicsDevice& device, const char* pixelShaderPath) {
    return fullScreenProgram(device, PassthroughVertexShader::textured, pixelShaderPath);
}

PassProgram blurProgram(GraphicsDevice& device, const char* pixelShaderPath) {
    return fullScreenProgram(device, PassthroughVertexShader::position, pixelShaderPath);
}

// Swaps a texture that has no view for an empty binding, so nothing else it holds is kept by the
// effect.
TextureBinding withView(const TextureBinding& texture) {
    return texture.view ? texture : TextureBinding{};
}

} // namespace

LensFlare::LensFlare(GraphicsDevice& device, uint32_t width, uint32_t height,
                     const FullScreenQuad& quad)
    : constants(device.ownConstantBuffer<LensFlareConstants>()),
      brightPassProgram(
          texturedProgram(device, "Shaders/Core/PostProcessing/LensFlare/BrightPass_PS.cso")),
      featureProgram(texturedProgram(
          device, "Shaders/Core/PostProcessing/LensFlare/LensFeatureGeneration_PS.cso")),
      horizontalBlurProgram(
          blurProgram(device, "Shaders/Core/PostProcessing/Blur/GaussianHorizontal_PS.cso")),
      verticalBlurProgram(
          blurProgram(device, "Shaders/Core/PostProcessing/Blur/GaussianVertical_PS.cso")),
      finalizeProgram(texturedProgram(
          device, "Shaders/Core/PostProcessing/LensFlare/FinalizeLensFlare_PS.cso")),
      sampler(device.samplerStates.get(RenderStatePresets::BilinearClamp)), quad(quad),
      device(device) {
    // The reset has to come before `resize`, which writes `texelSize`; the other way round that
    // field would fall back to its default of 1.
    constants.data = LensFlareConstants{};
    // The only program given additive blending here, because the flare must be added to what the
    // destination already holds.
    finalizeProgram.blendState = device.blendStates.get(RenderStatePresets::AdditiveBlend);
    resize(width, height);
}

uint32_t LensFlare::divisor(uint32_t mode) {
    return mode == 0 ? 1 : mode == 1 ? 2 : 4;
}

void LensFlare::resize(uint32_t width, uint32_t height) {
    // Emptying both targets first releases the old textures before the new ones are created, so
    // the two sizes need not be in memory together.
    brightTarget = RenderTexture();
    featureTarget = RenderTexture();
    // At 1920 x 1080 with mode 2 the targets are 480 x 270. A width of 3 divides to 0 and is
    // raised to 1, which also keeps the texel size below from dividing by zero.
    const uint32_t reducedWidth = std::max(width / divisor(downsampleMode), 1u);
    const uint32_t reducedHeight = std::max(height / divisor(downsampleMode), 1u);
    brightTarget =
        RenderTexture(device, reducedWidth, reducedHeight, DXGI_FORMAT_R16G16B16A16_FLOAT);
    featureTarget =
        RenderTexture(device, reducedWidth, reducedHeight, DXGI_FORMAT_R16G16B16A16_FLOAT);
    fullViewport = targetViewport(width, height);
    reducedViewport = targetViewport(reducedWidth, reducedHeight);
    constants.data.texelSize = {1.0f / float(reducedWidth), 1.0f / float(reducedHeight)};
}

void LensFlare::setBrightPassScale(float scale) {
    // Written so that NaN fails the lower test.
    constants.data.brightPassScale = scale >= 0.001f ? std::min(scale, 1.0f) : 0.001f;
}

void LensFlare::setBrightPassThreshold(float threshold) {
    // The result is stored negated because the bright pass adds the bias: a threshold of 25
    // becomes -25, and 80 is cut to 50 and becomes -50.
    const float clamped = threshold > 0.0f ? std::min(threshold, 50.0f) : 0.0f;
    constants.data.brightPassBias = -clamped;
}

void LensFlare::setDirtTexture(const TextureBinding& texture) {
    dirtTexture = withView(texture);
}

void LensFlare::setStarTexture(const TextureBinding& texture) {
    starTexture = withView(texture);
}

bool LensFlare::canRender() const {
    // The lens textures are not part of the test, since the flare can be drawn without them.
    const bool programs = brightPassProgram.hasVertexAndPixelShaders() &&
                          featureProgram.hasVertexAndPixelShaders() &&
                          horizontalBlurProgram.hasVertexAndPixelShaders() &&
                          verticalBlurProgram.hasVertexAndPixelShaders() &&
                          finalizeProgram.hasVertexAndPixelShaders();
    return programs && brightTarget.isComplete() && featureTarget.isComplete();
}

bool LensFlare::render(DeviceContext& context, ID3D11ShaderResourceView* source,
                       ID3D11RenderTargetView* destination) {
    if (!canRender())
        return false;
    // One upload serves all the passes, as nothing changes the constants between the draws.
    constants.updateForPixelShader(context, EFFECT_CONSTANTS_SLOT);
    context.setSampler(ShaderStage::Pixel, PASS_SAMPLER_SLOT, sampler);
    quad.bind(context);
    drawReduced(context, brightTarget, source, brightPassProgram);
    drawReduced(context, featureTarget, brightTarget.shaderResourceView.get(), featureProgram);
    // The bright image is not needed once the features exist, so its target holds the half-blurred
    // result. Each round ends in `featureTarget`, and with a count of 0 the features are still
    // there, so `finalize` can read that target in both cases.
    for (uint32_t round = 0; round < blurIterations; ++round) {
        drawReduced(context, brightTarget, featureTarget.shaderResourceView.get(),
                    horizontalBlurProgram);
        drawReduced(context, featureTarget, brightTarget.shaderResourceView.get(),
                    verticalBlurProgram);
    }
    finalize(context, destination);
    return true;
}

void LensFlare::drawReduced(DeviceContext& context, const RenderTexture& target,
                            ID3D11ShaderResourceView* input, const PassProgram& program) {
    drawFullScreen(
        context, quad,
        {.name = passName, .targets = {target.renderTargetView.get()}, .viewport = reducedViewport},
        {input}, program);
}

// The blurred features end in the feature target; the lens textures follow it at the next
// slots, null when there are none.
void LensFlare::finalize(DeviceContext& context, ID3D11RenderTargetView* destination) {
    drawFullScreen(context, quad,
                   {.name = passName, .targets = {destination}, .viewport = fullViewport},
                   {featureTarget.shaderResourceView.get(), dirtTexture.view, starTexture.view},
                   finalizeProgram);
}

} // namespace Vantor
