#pragma once

#include "effects/full_screen_pass.h"
#include "graphics/constant_buffer.h"
#include "graphics/pass_program.h"
#include "graphics/render_targets.h"
#include "platform/math/types.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Vantor {

class DeviceContext;
class GraphicsDevice;

inline constexpr uint32_t ssaoOffsetCount = 14;

// The pixel-shader constants of the occlusion pass.
struct SSAOConstants {
    // The sample kernel around a pixel, w 0.
    std::array<float4, ssaoOffsetCount> offsetVectors{};
    // How far from the pixel (view-space units) the kernel reaches.
    float occlusionRadius = 0.25f;
    // A blocker nearer than the fade start occludes fully, one beyond the fade end not at all.
    float occlusionFadeStart = 0.2f;
    float occlusionFadeEnd = 1.0f;
    // Depth differences below this count as the same surface, not as a blocker.
    float surfaceEpsilon = 0.05f;
};
static_assert(sizeof(SSAOConstants) == 240);
static_assert(offsetof(SSAOConstants, occlusionRadius) == 224);
static_assert(offsetof(SSAOConstants, occlusionFadeStart) == 228);
static_assert(offsetof(SSAOConstants, occlusionFadeEnd) == 232);
static_assert(offsetof(SSAOConstants, surfaceEpsilon) == 236);

// The pixel-shader constants of the bilateral blur passes.
struct SSAOBlurConstants {
    // One texel of the full-size targets, in texture coordinates.
    float2 texelSize{};
    float2 zero{};
};
static_assert(sizeof(SSAOBlurConstants) == 16);

// The directions of the occlusion kernel before scaling: the eight cube corners, then the six
// face centres, in the order the kernel is drawn.
extern const std::array<float3, ssaoOffsetCount> ssaoOffsetDirections;

// One draw of the C runtime generator in [0, 32767], whatever the runtime's RAND_MAX.
int32_t drawRandom15();

// The kernel: each direction normalised and scaled by 0.25 + 0.75 * draw / 32767, in order, so
// every length lies in [0.25, 1]. Draws 14 values from the C runtime generator.
std::array<float4, ssaoOffsetCount> buildSSAOOffsetVectors();

// Screen-space ambient occlusion from the G-buffer: a half-size pass estimates how much of the
// hemisphere above each pixel is blocked by nearby geometry, sampling a fixed kernel that a tiled
// texture of random vectors reflects per pixel; the result is upsampled to full size and blurred
// eight times horizontally and vertically, keeping to pixels on the same surface (by depth). The
// blurred occlusion (1 open, 0 fully occluded) is what the ambient light multiplies by.
// The blur works on four pixels of a row at once, packed into one texel, with the taps each pixel
// keeps worked out once beforehand (shaders/Include/bilateral_blur.glsl): on a software rasterizer
// its sixteen full-resolution passes would otherwise cost more than the rest of the effect.
class SSAO {
public:
    static constexpr uint32_t randomVectorTextureSize = 256;

    SSAO(GraphicsDevice& device, uint32_t width, uint32_t height, const FullScreenQuad& quad);

    // Recreates the three targets for a `width` x `height` view; the occlusion target is half of
    // it in each direction (truncated, at least one texel) while `halfResolution` is set.
    void resize(uint32_t width, uint32_t height);
    // Fills the random-vector texture from the C runtime generator (three draws a texel, row
    // order). On failure it logs why and leaves the texture null: the effect is then skipped.
    void buildRandomVectorTexture();

    // Whatever computeOcclusion and blurOcclusion need exists: the programs, the random vectors
    // and the targets.
    bool canCompute() const;
    // The half-size occlusion pass from the G-buffer's normal target and depth. Returns false,
    // drawing nothing, when the effect cannot compute.
    bool computeOcclusion(DeviceContext& context, ID3D11ShaderResourceView* normalTarget,
                          ID3D11ShaderResourceView* depthTarget);
    // The upsample into blur target A and the bilateral rounds, leaving the result in A. The
    // blur targets carry each pixel's depth beside its occlusion (red), so a tap of the blur is
    // one read; the normals are not needed.
    void blurOcclusion(DeviceContext& context, ID3D11ShaderResourceView* depthTarget);
    // Both passes; the blurred occlusion, or null when the effect could not compute.
    ID3D11ShaderResourceView* render(DeviceContext& context, ID3D11ShaderResourceView* normalTarget,
                                     ID3D11ShaderResourceView* depthTarget);
    ID3D11ShaderResourceView* occlusion() const { return blurTargetA.shaderResourceView.get(); }

    RenderTexture aoTarget;
    // Full size: the upsampled occlusion beside each pixel's nearness (near / view depth).
    RenderTexture upsampledTarget;
    // Full size, single-channel: the blurred occlusion.
    RenderTexture blurTargetA;
    // A quarter of the width: the occlusion the rounds blur, four pixels a texel, in turn.
    std::array<RenderTexture, 2> packedTargets;
    // A quarter of the width: which taps each pixel keeps, horizontally [0] and vertically [1].
    std::array<RenderTexture, 2> maskTargets;
    ComPtr<ID3D11ShaderResourceView> randomVectorTexture;
    ID3D11SamplerState* bilinearWrap = nullptr;
    ID3D11SamplerState* bilinearClamp = nullptr;
    ID3D11SamplerState* bilinearBorderWhite = nullptr;
    ConstantBuffer<SSAOConstants> constants;
    ConstantBuffer<SSAOBlurConstants> blurConstants;
    PassProgram occlusionProgram;
    PassProgram upsampleProgram;
    PassProgram prepareBlurProgram;
    PassProgram horizontalBlurProgram;
    PassProgram verticalBlurProgram;
    PassProgram unpackProgram;
    D3D11_VIEWPORT halfViewport{};
    D3D11_VIEWPORT fullViewport{};
    D3D11_VIEWPORT packedViewport{};
    bool halfResolution = true;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t blurIterations = 8;
    std::array<float4, ssaoOffsetCount> offsetVectors{};

private:
    void upsample(DeviceContext& context, ID3D11ShaderResourceView* depthTarget);
    void prepareBlur(DeviceContext& context);
    void blurPass(DeviceContext& context, const RenderTexture& source, const RenderTexture& masks,
                  const RenderTexture& destination, const PassProgram& program);
    void unpack(DeviceContext& context);

    const FullScreenQuad& quad;
    GraphicsDevice& device;
};

} // namespace Vantor
