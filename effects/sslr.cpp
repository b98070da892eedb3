/*
 * Replaces the probes' specular light in the lit image with screen-space reflections. Rays are
 * traced into rayTarget, the lit image is copied and blurred down a mip chain, the probes' term is
 * subtracted from the image, and cone tracing adds its result on top. The chain has to be built
 * before the subtraction, while the image is still whole. All passes share one constant buffer
 * whose mipSize is uploaded again whenever the level changes, with viewports, filled by resize,
 * supplying the sizes.
 */
#include "effects/sslr.h"

#include "assets/full_screen_quad.h"
#include "graphics/device_context.h"
#include "graphics/graphics_device.h"
#include "graphics/render_state_presets.h"
#include "shaders/Include/binding_slots.h"

#include <algorithm>
#include <string>

namespace Vantor {

namespace Presets = RenderStatePresets;

namespace {

constexpr const char* loadPixelShader = "Shaders/Core/Passthrough/Pixel/PosHLoadTex_PS.cso";

PassProgram program(GraphicsDevice& device, const char* vertexShader,
                    const std::string& pixelShader) {
    // These programs ask for the device's default rasterizer state in place of the one
    // fullScreenProgram would otherwise choose.
    return fullScreenProgram(device, vertexShader, pixelShader.c_str(),
                             FullScreenRasterizer::DeviceDefault);
}

std::string sslrShader(const char* name) {
    return std::string("Shaders/Core/ScreenSpaceReflections/SSLR/") + name;
}

} // namespace

SSLR::SSLR(GraphicsDevice& device, uint32_t width, uint32_t height, const FullScreenQuad& quad)
    : trilinearClamp(device.samplerStates.get(Presets::TrilinearClamp)),
      constants(device.ownConstantBuffer<SSLRConstants>()),
      rayTracingProgram(
          program(device, PassthroughVertexShader::viewRay, sslrShader("RayTracing_PS.cso"))),
      copyProgram(program(device, PassthroughVertexShader::position, loadPixelShader)),
      horizontalProgram(program(device, PassthroughVertexShader::textured,
                                sslrShader("ConvolutionHorizontal_PS.cso"))),
      verticalProgram(program(device, PassthroughVertexShader::textured,
                              sslrShader("ConvolutionVertical_PS.cso"))),
      coneTracingProgram(
          program(device, PassthroughVertexShader::viewRay, sslrShader("ConeTracing_PS.cso"))),
      subtractProgram(program(device, PassthroughVertexShader::position, loadPixelShader)),
      quad(quad), device(device) {
    // Cone tracing adds to what the target already holds, so its shader need not read that target.
    coneTracingProgram.blendState = device.blendStates.get(Presets::AdditiveBlend);
    // Loads the same shaders as copyProgram; the blend state alone turns the copy into target
    // minus source.
    subtractProgram.blendState = device.blendStates.get(Presets::ReverseSubtractiveBlend);
    resize(width, height);
}

void SSLR::resize(uint32_t width, uint32_t height) {
    // The old pyramids go first, so that old and new never hold memory together.
    colourChain = halfChain = MipRenderTexture();
    rayTarget = RenderTexture();
    rayTarget = RenderTexture(device, width, height, DXGI_FORMAT_R16G16B16A16_FLOAT);
    colourChain = MipRenderTexture(device, width, height, DXGI_FORMAT_R16G16B16A16_FLOAT);
    // Its first level has the size of the colour chain's second: 960 x 540 for a 1920 x 1080 view.
    // The lower bound of 1 covers a view one pixel wide or high, where the shift gives 0.
    halfChain = MipRenderTexture(device, std::max(width >> 1, 1u), std::max(height >> 1, 1u),
                                 DXGI_FORMAT_R16G16B16A16_FLOAT);
    viewports = mipViewports(width, height);
    constants.data.mipSize = {float(width), float(height)};
    // Read from the finished chain, so this has to follow its creation.
    constants.data.mipCount = float(colourChain.mipCount);
}

bool SSLR::canRender() const {
    const auto drawable = [](const PassProgram& program) {
        return program.hasVertexAndPixelShaders();
    };
    return colourChain.isComplete() && halfChain.isComplete() && rayTarget.renderTargetView &&
           constants.buffer && drawable(rayTracingProgram) && drawable(copyProgram) &&
           drawable(horizontalProgram) && drawable(verticalProgram) &&
           drawable(coneTracingProgram) && drawable(subtractProgram);
}

bool SSLR::render(DeviceContext& context, float nearZ, float farZ, const ReflectionInputs& gBuffer,
                  const RenderTexture& hdrTarget, const RenderTexture& indirectSpecular) {
    if (!canRender())
        return false;
    constants.data.nearPlane = nearZ;
    // Zero stands for unset: the first render stores farZ here, and a non-zero value is kept from
    // then on.
    if (constants.data.maxDistance == 0.0f)
        constants.data.maxDistance = farZ;
    // Comes after the assignments above because the upload also carries the near plane and the
    // largest distance to the shaders.
    uploadMipSize(context, 0);
    quad.bind(context);
    traceRays(context, gBuffer);
    context.setSampler(ShaderStage::Pixel, EFFECT_SECOND_SAMPLER_SLOT, trilinearClamp);
    // Copies the image before subtract changes it, so the reflected colours still contain the
    // probes' specular light.
    convolve(context, hdrTarget);
    // The blur has put the sizes of smaller levels into the constants; the two passes below work
    // at full size again.
    uploadMipSize(context, 0);
    subtract(context, hdrTarget, indirectSpecular);
    traceCones(context, gBuffer, hdrTarget, indirectSpecular);
    // True means the target was changed; on the early false it still holds the probes' term
    // untouched.
    return true;
}

void SSLR::uploadMipSize(DeviceContext& context, uint32_t level) {
    // The viewports double as the table of level sizes, so level must lie within the levels that
    // resize set up.
    constants.data.mipSize = {viewports[level].Width, viewports[level].Height};
    constants.updateForPixelShader(context, EFFECT_CONSTANTS_SLOT);
}

void SSLR::traceRays(DeviceContext& context, const ReflectionInputs& gBuffer) {
    RenderPass pass(context, {.name = "reflections",
                              .targets = {rayTarget.renderTargetView.get()},
                              .viewport = viewports[0]});
    // The nulls empty the other four of the six slots that traceCones fills. The third of them
    // holds the ray target there, which is the output here and so cannot be an input as well. The
    // normals sit second in this list but fourth in that one.
    pass.read(SSLR_DEPTH_SLOT,
              {gBuffer.depth, gBuffer.normalRoughness, nullptr, nullptr, nullptr, nullptr});
    context.applyProgram(rayTracingProgram);
    quad.draw(context);
}

// The lit image into the first colour level, then each next level from the one above through
// the half-size chain: vertically into the half-size level (which also halves the horizontal
// size), then horizontally into the next level.
void SSLR::convolve(DeviceContext& context, const RenderTexture& hdrTarget) {
    // Level 0 is a plain copy at full size, the sharpest image the cones can sample.
    drawFullScreen(context, quad,
                   {.name = "reflection blur",
                    .targets = {colourChain.mipRenderTargetViews[0].get()},
                    .viewport = viewports[0]},
                   {hdrTarget.shaderResourceView.get()}, copyProgram);
    // The callback uploads the size of the level it is given, as mipSize has to match the level
    // being blurred.
    blurDownMipChain(context, quad, "reflection blur", colourChain, halfChain, viewports,
                     SSLR_BLUR_SOURCE_SLOT, verticalProgram, horizontalProgram,
                     [&](uint32_t level) { uploadMipSize(context, level); });
}

// Takes the probes' specular term back out of the view target: target minus term.
void SSLR::subtract(DeviceContext& context, const RenderTexture& hdrTarget,
                    const RenderTexture& indirectSpecular) {
    // The target is not among the inputs: the blend stage supplies its old value.
    drawFullScreen(context, quad,
                   {.name = "reflections",
                    .targets = {hdrTarget.renderTargetView.get()},
                    .viewport = viewports[0]},
                   {indirectSpecular.shaderResourceView.get()}, subtractProgram);
}

void SSLR::traceCones(DeviceContext& context, const ReflectionInputs& gBuffer,
                      const RenderTexture& hdrTarget, const RenderTexture& indirectSpecular) {
    // No clear colour is set, since the blend needs the image that subtract left. The shader reads
    // the scene's colours from the chain, because the target itself cannot be read while it is
    // drawn to.
    RenderPass pass(context, {.name = "reflections",
                              .targets = {hdrTarget.renderTargetView.get()},
                              .viewport = viewports[0]});
    pass.read(SSLR_DEPTH_SLOT, {gBuffer.depth, colourChain.shaderResourceView.get(),
                                rayTarget.shaderResourceView.get(), gBuffer.normalRoughness,
                                gBuffer.specular, indirectSpecular.shaderResourceView.get()});
    context.applyProgram(coneTracingProgram);
    quad.draw(context);
}

} // namespace Vantor
