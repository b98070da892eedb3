/*
 * Turns the G-buffer's normals and depth into a full-size occlusion texture through a chain of
 * full-screen passes. The data goes from aoTarget to upsampledTarget, is packed four pixels to a
 * texel into packedTargets, bounces between those two while it is blurred, and is unpacked into
 * blurTargetA. The passes share sampler and constant slots and rely on what an earlier one left
 * bound, so their order matters. The constructor draws the kernel and the random texture from the
 * C generator, while resize recreates the size-dependent targets. When a needed resource is
 * missing, render returns null and draws nothing.
 */
#include "effects/ssao.h"

#include "assets/full_screen_quad.h"
#include "graphics/device_context.h"
#include "graphics/graphics_device.h"
#include "graphics/render_state_presets.h"
#include "platform/system/log.h"
#include "shaders/Include/binding_slots.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace Vantor {

namespace Presets = RenderStatePresets;

namespace {

constexpr const char* passName = "ambient occlusion";
// The top value of drawRandom15, as a float, so that dividing by it maps a draw onto [0, 1] with
// both ends reachable.
constexpr float largestDraw = 32767.0f;
// The upsampled occlusion in red beside the pixel's nearness (near / view depth) as a 24-bit
// fraction in green, blue and alpha, which keeps the depth buffer's precision; the blur's packed
// images and masks (four pixels of a row a texel); the result, single-channel. A software
// rasterizer fetches four-byte texels about twice as fast as float ones.
constexpr DXGI_FORMAT upsampledFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
constexpr DXGI_FORMAT packedFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
constexpr DXGI_FORMAT occlusionFormat = DXGI_FORMAT_R16_FLOAT;
// One pixel for each of the four channels of packedFormat; the two must change together.
constexpr uint32_t pixelsPerPackedTexel = 4;

uint32_t halfOf(uint32_t extent) {
    // The conversion to an integer truncates, so 1081 gives 540. An extent of 1 would give 0,
    // which is no valid texture size, hence the lower bound of 1.
    return std::max(uint32_t(float(extent) * 0.5f), 1u);
}

uint32_t packedWidthOf(uint32_t width) {
    // Rounds up so that a last, partly filled texel still has room: 1920 pixels need 480 texels,
    // 1921 need 481.
    return (width + pixelsPerPackedTexel - 1) / pixelsPerPackedTexel;
}

// A draw as a byte: scaled to [0, 1], then to the nearest of 0 ... 255.
uint8_t drawnByte() {
    // The clamp guards against rounding in the multiplication by the reciprocal pushing the top
    // draw past 1. A draw of 16384 becomes about 0.50002, then 127.504, and is stored as 128.
    const float unit = std::clamp(float(drawRandom15()) * (1.0f / largestDraw), 0.0f, 1.0f);
    return uint8_t(std::lround(unit * 255.0f));
}

// 65 536 texels in row order, each from three draws r1, r2, r3 stored as the bytes
// (r3, r2, r1, 0) in R, G, B, A order.
std::vector<uint32_t> randomVectorTexels(uint32_t size) {
    // The cast comes before the multiplication so that the product is worked out in size_t.
    std::vector<uint32_t> texels(size_t(size) * size);
    for (uint32_t& texel : texels) {
        // Three separate statements fix the order of the draws; inside one expression C++ would
        // leave that order to the compiler.
        const uint8_t r1 = drawnByte();
        const uint8_t r2 = drawnByte();
        const uint8_t r3 = drawnByte();
        // On a little-endian machine the lowest byte is the red channel. Draws of 0x10, 0x20 and
        // 0x30 give 0x00102030, that is red 0x30, green 0x20, blue 0x10 and alpha 0.
        texel = uint32_t(r3) | uint32_t(r2) << 8 | uint32_t(r1) << 16;
    }
    return texels;
}

} // namespace

const std::array<float3, ssaoOffsetCount> ssaoOffsetDirections = {{
    {+1, +1, +1},
    {-1, -1, -1},
    {-1, +1, +1},
    {+1, -1, -1},
    {+1, +1, -1},
    {-1, -1, +1},
    {-1, +1, -1},
    {+1, -1, +1},
    {-1, 0, 0},
    {+1, 0, 0},
    {0, -1, 0},
    {0, +1, 0},
    {0, 0, -1},
    {0, 0, +1},
}};

// The kernel's lengths are defined on draws of 0 ... 32767; the C library here may draw up to
// 2^31 - 1, so only the low 15 bits are kept (RAND_MAX + 1 is a multiple of 32768, so they stay
// uniform).
int32_t drawRandom15() {
    return std::rand() % 32768;
}

std::array<float4, ssaoOffsetCount> buildSSAOOffsetVectors() {
    std::array<float4, ssaoOffsetCount> vectors{};
    for (uint32_t i = 0; i < ssaoOffsetCount; ++i) {
        const float3 d = ssaoOffsetDirections[i];
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Dividing by the length normalises the direction in the same step: it is about 1.732 for
        // a cube corner and 1 for a face centre. A draw of 0 gives a corner components of about
        // 0.144 and a total length of 0.25; a draw of 32767 gives a length of 1.
        const float scale = (0.25f + 0.75f * float(drawRandom15()) / largestDraw) / length;
        vectors[i] = {d.x * scale, d.y * scale, d.z * scale, 0.0f};
    }
    return vectors;
}

SSAO::SSAO(GraphicsDevice& device, uint32_t width, uint32_t height, const FullScreenQuad& quad)
    : bilinearWrap(device.samplerStates.get(Presets::BilinearWrap)),
      bilinearClamp(device.samplerStates.get(Presets::BilinearClamp)),
      bilinearBorderWhite(device.samplerStates.get(Presets::BilinearBorderWhite)),
      constants(device.ownConstantBuffer<SSAOConstants>()),
      blurConstants(device.ownConstantBuffer<SSAOBlurConstants>()),
      occlusionProgram(fullScreenProgram(device, PassthroughVertexShader::viewRay,
                                         "Shaders/Core/AmbientOcclusion/SSAO/SSAO_PS.cso")),
      upsampleProgram(
          fullScreenProgram(device, PassthroughVertexShader::textured,
                            "Shaders/Core/AmbientOcclusion/SSAO/UpsampleWithDepth_PS.cso")),
      prepareBlurProgram(
          fullScreenProgram(device, PassthroughVertexShader::position,
                            "Shaders/Core/AmbientOcclusion/SSAO/PrepareBlur_PS.cso")),
      horizontalBlurProgram(
          fullScreenProgram(device, PassthroughVertexShader::textured,
                            "Shaders/Core/PostProcessing/Blur/BilateralHorizontal_PS.cso")),
      verticalBlurProgram(
          fullScreenProgram(device, PassthroughVertexShader::textured,
                            "Shaders/Core/PostProcessing/Blur/BilateralVertical_PS.cso")),
      unpackProgram(fullScreenProgram(device, PassthroughVertexShader::position,
                                      "Shaders/Core/AmbientOcclusion/SSAO/UnpackOcclusion_PS.cso")),
      quad(quad), device(device) {
    // The upsample keeps the device's default rasterizer state.
    upsampleProgram.rasterizerState = nullptr;
    resize(width, height);
    // The kernel takes its 14 draws before the texture takes 196 608 from the same generator.
    // Swapping the two calls, or drawing in between, changes both results for a given seed.
    offsetVectors = buildSSAOOffsetVectors();
    buildRandomVectorTexture();
    // This fills the processor's copy of the constants; computeOcclusion uploads it to the buffer.
    constants.data.offsetVectors = offsetVectors;
}

void SSAO::resize(uint32_t newWidth, uint32_t newHeight) {
    // All the old targets are dropped before the first new one is created, which keeps the peak
    // memory use down when the size changes.
    aoTarget = RenderTexture();
    upsampledTarget = RenderTexture();
    blurTargetA = RenderTexture();
    for (RenderTexture& target : packedTargets)
        target = RenderTexture();
    for (RenderTexture& target : maskTargets)
        target = RenderTexture();
    width = newWidth;
    height = newHeight;
    // A change of halfResolution takes effect here, at the next resize, as the target and its
    // viewport are both sized from it.
    const uint32_t aoWidth = halfResolution ? halfOf(width) : width;
    const uint32_t aoHeight = halfResolution ? halfOf(height) : height;
    halfViewport = targetViewport(aoWidth, aoHeight);
    fullViewport = targetViewport(width, height);
    // Just the width shrinks: a 1920 x 1080 view is packed into 480 x 1080 texels, so each row
    // stays a row.
    packedViewport = targetViewport(packedWidthOf(width), height);
    // Measured in pixels of the full-size view, not in packed texels, although the blur passes
    // draw at the packed size.
    blurConstants.data.texelSize = {1.0f / float(width), 1.0f / float(height)};
    aoTarget = RenderTexture(device, aoWidth, aoHeight, DXGI_FORMAT_R16_FLOAT);
    upsampledTarget = RenderTexture(device, width, height, upsampledFormat);
    blurTargetA = RenderTexture(device, width, height, occlusionFormat);
    for (RenderTexture& target : packedTargets)
        target = RenderTexture(device, packedWidthOf(width), height, packedFormat);
    for (RenderTexture& target : maskTargets)
        target = RenderTexture(device, packedWidthOf(width), height, packedFormat);
}

void SSAO::buildRandomVectorTexture() {
    // Cleared first, so that a failed rebuild cannot leave the previous texture in use.
    randomVectorTexture = nullptr;
    const std::vector<uint32_t> texels = randomVectorTexels(randomVectorTextureSize);
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = desc.Height = randomVectorTextureSize;
    desc.MipLevels = desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    // An immutable texture cannot be written after creation, so the texels have to be passed in
    // with the description.
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    // The second value is the row pitch, 256 texels of 4 bytes or 1024 bytes; the slice pitch
    // means nothing for a 2D texture and stays 0.
    const D3D11_SUBRESOURCE_DATA data{texels.data(), randomVectorTextureSize * 4, 0};
    const ComPtr<ID3D11Texture2D> texture = device.createTexture2D(desc, &data);
    // The view holds its own reference to the texture, so the local pointer may go out of scope.
    if (texture)
        randomVectorTexture = device.createShaderResourceView(texture.get(), nullptr);
    // One test covers both failures, since without a texture no view was made.
    if (!randomVectorTexture)
        logError("Failed to create SSAO random vector texture.");
}

bool SSAO::canCompute() const {
    const auto drawable = [](const PassProgram& program) {
        return program.hasVertexAndPixelShaders();
    };
    // Tested on every computeOcclusion, so a failed resize turns the effect off until a later one
    // creates all the targets.
    return randomVectorTexture && constants.buffer && blurConstants.buffer &&
           drawable(occlusionProgram) && drawable(upsampleProgram) &&
           drawable(prepareBlurProgram) && drawable(horizontalBlurProgram) &&
           drawable(verticalBlurProgram) && drawable(unpackProgram) && aoTarget.isComplete() &&
           upsampledTarget.isComplete() && blurTargetA.isComplete() &&
           std::ranges::all_of(packedTargets, &RenderTexture::isComplete) &&
           std::ranges::all_of(maskTargets, &RenderTexture::isComplete);
}

bool SSAO::computeOcclusion(DeviceContext& context, ID3D11ShaderResourceView* normalTarget,
                            ID3D11ShaderResourceView* depthTarget) {
    if (!canCompute())
        return false;
    RenderPass pass(
        context,
        {.name = passName, .targets = {aoTarget.renderTargetView.get()}, .viewport = halfViewport});
    // The order is that of the shader's slots, counted up from SSAO_NORMAL_SLOT.
    pass.read(SSAO_NORMAL_SLOT, {normalTarget, depthTarget, randomVectorTexture.get()});
    // Stays in this slot through the upsample, which sets no sampler of its own, until
    // blurOcclusion replaces it.
    context.setSampler(ShaderStage::Pixel, PASS_SAMPLER_SLOT, bilinearBorderWhite);
    context.setSampler(ShaderStage::Pixel, EFFECT_SECOND_SAMPLER_SLOT, bilinearWrap);
    // Uploaded on each call, so edits to constants.data show up in the next frame.
    constants.updateForPixelShader(context, EFFECT_CONSTANTS_SLOT);
    context.applyProgram(occlusionProgram);
    quad.draw(context);
    return true;
}

// Each round goes horizontally from packed target 0 into 1 and vertically back into 0.
void SSAO::blurOcclusion(DeviceContext& context, ID3D11ShaderResourceView* depthTarget) {
    upsample(context, depthTarget);
    prepareBlur(context);
    // Takes over the slot that held the occlusion constants, and the sampler below replaces the
    // border one. Both changes have to wait until the upsample has run.
    blurConstants.updateForPixelShader(context, EFFECT_CONSTANTS_SLOT);
    context.setSampler(ShaderStage::Pixel, PASS_SAMPLER_SLOT, bilinearClamp);
    // Eight rounds make sixteen passes, all using the masks worked out once in prepareBlur. With a
    // count of 0 the packed occlusion is still in target 0, and unpack delivers it unblurred.
    for (uint32_t i = 0; i < blurIterations; ++i) {
        blurPass(context, packedTargets[0], maskTargets[0], packedTargets[1],
                 horizontalBlurProgram);
        blurPass(context, packedTargets[1], maskTargets[1], packedTargets[0], verticalBlurProgram);
    }
    unpack(context);
}

ID3D11ShaderResourceView* SSAO::render(DeviceContext& context,
                                       ID3D11ShaderResourceView* normalTarget,
                                       ID3D11ShaderResourceView* depthTarget) {
    // The passes draw the quad without binding it, so code that calls computeOcclusion or
    // blurOcclusion directly has to bind it first.
    quad.bind(context);
    if (!computeOcclusion(context, normalTarget, depthTarget))
        return nullptr;
    blurOcclusion(context, depthTarget);
    // The view belongs to blurTargetA, so the returned pointer must not be kept across a resize.
    return occlusion();
}

// Reads the occlusion target through the occlusion pass's border sampler, still bound, and the
// depth of each pixel.
void SSAO::upsample(DeviceContext& context, ID3D11ShaderResourceView* depthTarget) {
    RenderPass pass(context, {.name = passName,
                              .targets = {upsampledTarget.renderTargetView.get()},
                              .viewport = fullViewport});
    pass.read(SSAO_DEPTH_SLOT, {depthTarget, aoTarget.shaderResourceView.get()});
    context.applyProgram(upsampleProgram);
    quad.draw(context);
}

// Packs the occlusion into packed target 0 and works out both directions' masks.
void SSAO::prepareBlur(DeviceContext& context) {
    // One draw fills three targets, which works because they share the packed size and the
    // viewport covers them all.
    RenderPass pass(context, {.name = passName,
                              .targets = {packedTargets[0].renderTargetView.get(),
                                          maskTargets[0].renderTargetView.get(),
                                          maskTargets[1].renderTargetView.get()},
                              .viewport = packedViewport});
    pass.read(SSAO_BLUR_INPUT_SLOT, {upsampledTarget.shaderResourceView.get()});
    context.applyProgram(prepareBlurProgram);
    quad.draw(context);
}

void SSAO::blurPass(DeviceContext& context, const RenderTexture& source, const RenderTexture& masks,
                    const RenderTexture& destination, const PassProgram& program) {
    // Source and destination must be different textures, which is why the rounds alternate between
    // two packed targets.
    RenderPass pass(context, {.name = passName,
                              .targets = {destination.renderTargetView.get()},
                              .viewport = packedViewport});
    pass.read(SSAO_BLUR_INPUT_SLOT,
              {source.shaderResourceView.get(), masks.shaderResourceView.get()});
    context.applyProgram(program);
    quad.draw(context);
}

void SSAO::unpack(DeviceContext& context) {
    // Back to the full viewport: each packed texel spreads out again over four pixels of its row.
    RenderPass pass(context, {.name = passName,
                              .targets = {blurTargetA.renderTargetView.get()},
                              .viewport = fullViewport});
    pass.read(SSAO_BLUR_INPUT_SLOT, {packedTargets[0].shaderResourceView.get()});
    context.applyProgram(unpackProgram);
    quad.draw(context);
}

} // namespace Vantor
