/*
 * Adds screen-space reflections to an HDR image by tracing through mip pyramids. One draw seeds
 * level 0 of the depth, colour and visibility pyramids, and later draws fill the smaller levels,
 * each from the level above it. A ray pass then stores its results in rayTarget, and a cone pass
 * combines them with the pyramids and adds the reflections to the HDR target. The passes share one
 * constant buffer whose mip size is rewritten along the way, so their order matters.
 */
#include "effects/hi_z_cone_traced_ssr.h"

#include "assets/full_screen_quad.h"
#include "graphics/device_context.h"
#include "graphics/graphics_device.h"
#include "graphics/render_state_presets.h"
#include "shaders/Include/binding_slots.h"

#include <algorithm>

namespace Vantor {

namespace Presets = RenderStatePresets;

namespace {

// The joined path is a temporary that lives until the end of the return statement, so the pointer
// is valid during the call but must not be kept after it.
PassProgram reflectionProgram(GraphicsDevice& device, const char* vertexShader,
                              const char* pixelShader) {
    return fullScreenProgram(
        device, vertexShader,
        (std::string("Shaders/Core/ScreenSpaceReflections/HiZConeTracedSSR/") + pixelShader)
            .c_str(),
        FullScreenRasterizer::DeviceDefault);
}

} // namespace

HiZConeTracedSSR::HiZConeTracedSSR(GraphicsDevice& device, uint32_t width, uint32_t height,
                                   const FullScreenQuad& quad)
    : pointClamp(device.samplerStates.get(Presets::PointClamp)),
      trilinearClamp(device.samplerStates.get(Presets::TrilinearClamp)),
      constants(device.ownConstantBuffer<HiZConstants>()),
      copyProgram(
          reflectionProgram(device, PassthroughVertexShader::position, "CopyHiZResources_PS.cso")),
      hiZProgram(reflectionProgram(device, PassthroughVertexShader::textured, "HiZ_PS.cso")),
      preIntegrationProgram(
          reflectionProgram(device, PassthroughVertexShader::textured, "PreIntegration_PS.cso")),
      horizontalProgram(reflectionProgram(device, PassthroughVertexShader::textured,
                                          "PreConvolutionHorizontal_PS.cso")),
      verticalProgram(reflectionProgram(device, PassthroughVertexShader::textured,
                                        "PreConvolutionVertical_PS.cso")),
      rayTracingProgram(
          reflectionProgram(device, PassthroughVertexShader::viewRay, "RayTracing_PS.cso")),
      coneTracingProgram(
          reflectionProgram(device, PassthroughVertexShader::viewRay, "ConeTracing_PS.cso")),
      quad(quad), device(device) {
    // The cone pass draws onto the lit image itself, so it has to add to what is there instead of
    // replacing it.
    coneTracingProgram.blendState = device.blendStates.get(Presets::AdditiveBlend);
    resize(width, height);
}

// Must run whenever the image size changes, because the pyramids, the ray target, the viewports
// and the mip count all depend on it.
void HiZConeTracedSSR::resize(uint32_t width, uint32_t height) {
    // The old pyramids go first, so that old and new never hold memory together.
    hiZBuffer = colourChain = halfChain = visibilityChain = MipRenderTexture();
    rayTarget = RenderTexture();
    hiZBuffer = MipRenderTexture(device, width, height, DXGI_FORMAT_R32G32_FLOAT);
    colourChain = MipRenderTexture(device, width, height, DXGI_FORMAT_R16G16B16A16_FLOAT);
    // Starts at half size so that its level i matches level i + 1 of the colour chain, as the
    // shared blur requires: for 1920 x 1080 it begins at 960 x 540. The lower bound of 1 keeps a
    // one-texel side valid.
    halfChain = MipRenderTexture(device, std::max(width >> 1, 1u), std::max(height >> 1, 1u),
                                 DXGI_FORMAT_R16G16B16A16_FLOAT);
    visibilityChain = MipRenderTexture(device, width, height, DXGI_FORMAT_R8G8B8A8_UNORM);
    rayTarget = RenderTexture(device, width, height, DXGI_FORMAT_R16G16B16A16_FLOAT);
    viewports = mipViewports(width, height);
    // This size is only a starting value, overwritten by each uploadMipSize call, whereas mipCount
    // is set here alone and stays until the next resize.
    constants.data.mipSize = {float(width), float(height)};
    constants.data.mipCount = int32_t(hiZBuffer.mipCount);
}

// The effect is all or nothing: one missing shader among the seven programs, or one failed
// resource checked here, makes render return before any draw, leaving the HDR target as it was.
bool HiZConeTracedSSR::canRender() const {
    const auto drawable = [](const PassProgram& program) {
        return program.hasVertexAndPixelShaders();
    };
    return hiZBuffer.isComplete() && colourChain.isComplete() && halfChain.isComplete() &&
           visibilityChain.isComplete() && rayTarget.renderTargetView && constants.buffer &&
           drawable(copyProgram) && drawable(hiZProgram) && drawable(preIntegrationProgram) &&
           drawable(horizontalProgram) && drawable(verticalProgram) &&
           drawable(rayTracingProgram) && drawable(coneTracingProgram);
}

// Every step feeds a later one: visibility needs the finished depth pyramid, the rays need depth,
// and the cones need all three pyramids plus the ray results. The seed draw comes before the
// samplers and constants are set, so its shader cannot rely on either.
bool HiZConeTracedSSR::render(DeviceContext& context, const RenderTexture& hdrTarget,
                              const ReflectionInputs& gBuffer) {
    if (!canRender())
        return false;
    quad.bind(context);
    seedPyramids(context, hdrTarget, gBuffer.depth);
    context.setSampler(ShaderStage::Pixel, PASS_SAMPLER_SLOT, pointClamp);
    context.setSampler(ShaderStage::Pixel, EFFECT_SECOND_SAMPLER_SLOT, trilinearClamp);
    buildHiZ(context);
    preIntegrate(context);
    preConvolve(context);
    traceRays(context, gBuffer);
    traceCones(context, hdrTarget, gBuffer);
    return true;
}

// Sends the whole constant block, so other fields must be set before the call. The level must be a
// valid index into viewports, and the size stays in force for later draws until the next call.
void HiZConeTracedSSR::uploadMipSize(DeviceContext& context, uint32_t level) {
    constants.data.mipSize = {viewports[level].Width, viewports[level].Height};
    constants.updateForPixelShader(context, EFFECT_CONSTANTS_SLOT);
}

// Fills level 0 of three pyramids with a single draw to three targets, whose order must match the
// outputs of the copy shader. Copying the colour here also lets the cone pass write to hdrTarget
// later, since from then on the colour is read from the chain.
void HiZConeTracedSSR::seedPyramids(DeviceContext& context, const RenderTexture& hdrTarget,
                                    ID3D11ShaderResourceView* depth) {
    RenderPass pass(context, {.name = "hi-z pyramid",
                              .targets = {colourChain.mipRenderTargetViews[0].get(),
                                          hiZBuffer.mipRenderTargetViews[0].get(),
                                          visibilityChain.mipRenderTargetViews[0].get()},
                              .viewport = viewports[0]});
    pass.read(HIZ_SEED_COLOUR_SLOT, {hdrTarget.shaderResourceView.get(), depth});
    context.applyProgram(copyProgram);
    quad.draw(context);
}

// Reads and writes neighbouring levels of the same texture, which Direct3D 11 permits because each
// view covers a single level. For 1920 x 1080, level 1 is drawn at 960 x 540 from level 0, and so
// on through 11 levels down to 1 x 1. A 1 x 1 image has only the seeded level and skips the loop.
void HiZConeTracedSSR::buildHiZ(DeviceContext& context) {
    for (uint32_t level = 1; level < hiZBuffer.mipCount; ++level) {
        RenderPass pass(context, {.name = "hi-z pyramid",
                                  .targets = {hiZBuffer.mipRenderTargetViews[level].get()},
                                  .viewport = viewports[level]});
        uploadMipSize(context, level);
        pass.read(HIZ_SOURCE_SLOT, {hiZBuffer.mipShaderResourceViews[level - 1].get()});
        context.applyProgram(hiZProgram);
        quad.draw(context);
    }
}

// Binds the depth pyramid as a whole, so buildHiZ must have finished, but takes visibility through
// a view of the previous level alone, because the current level is the render target.
void HiZConeTracedSSR::preIntegrate(DeviceContext& context) {
    for (uint32_t level = 1; level < visibilityChain.mipCount; ++level) {
        RenderPass pass(context, {.name = "reflection visibility",
                                  .targets = {visibilityChain.mipRenderTargetViews[level].get()},
                                  .viewport = viewports[level]});
        // Both indices are set before uploadMipSize, which sends them along with the size; set
        // afterwards, they would reach the shader one level late. The first round uses 1 and 0.
        constants.data.currentMip = int32_t(level);
        constants.data.previousMip = int32_t(level - 1);
        uploadMipSize(context, level);
        pass.read(HIZ_PYRAMID_SLOT, {hiZBuffer.shaderResourceView.get(),
                                     visibilityChain.mipShaderResourceViews[level - 1].get()});
        context.applyProgram(preIntegrationProgram);
        quad.draw(context);
    }
}

// Each colour level from the one above through the half-size chain: horizontally into the
// half-size level (which also halves the vertical size), then vertically into the next level.
void HiZConeTracedSSR::preConvolve(DeviceContext& context) {
    blurDownMipChain(context, quad, "reflection blur", colourChain, halfChain, viewports,
                     HIZ_SOURCE_SLOT, horizontalProgram, verticalProgram,
                     [&](uint32_t level) { uploadMipSize(context, level); });
    // The blur leaves the size of the smallest level in the constants, so the full size is
    // restored for the two tracing passes, which upload nothing themselves. It also runs for a 1 x
    // 1 image, where the pyramid loops upload nothing.
    uploadMipSize(context, 0);
}

// Writes to an intermediate target instead of the image, because the cone pass takes these results
// as an input.
void HiZConeTracedSSR::traceRays(DeviceContext& context, const ReflectionInputs& gBuffer) {
    RenderPass pass(context, {.name = "reflections",
                              .targets = {rayTarget.renderTargetView.get()},
                              .viewport = viewports[0]});
    pass.read(HIZ_PYRAMID_SLOT, {hiZBuffer.shaderResourceView.get(), gBuffer.normalRoughness});
    context.applyProgram(rayTracingProgram);
    quad.draw(context);
}

// The six inputs fill consecutive slots from HIZ_CONE_PYRAMID_SLOT, so their order has to agree
// with the shader. hdrTarget is only written here; its colour comes from the copy in colourChain,
// as a texture cannot be input and target at once.
void HiZConeTracedSSR::traceCones(DeviceContext& context, const RenderTexture& hdrTarget,
                                  const ReflectionInputs& gBuffer) {
    RenderPass pass(context, {.name = "reflections",
                              .targets = {hdrTarget.renderTargetView.get()},
                              .viewport = viewports[0]});
    pass.read(HIZ_CONE_PYRAMID_SLOT,
              {hiZBuffer.shaderResourceView.get(), visibilityChain.shaderResourceView.get(),
               colourChain.shaderResourceView.get(), rayTarget.shaderResourceView.get(),
               gBuffer.normalRoughness, gBuffer.specular});
    context.applyProgram(coneTracingProgram);
    quad.draw(context);
}

} // namespace Vantor
