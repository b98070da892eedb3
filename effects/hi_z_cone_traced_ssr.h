#pragma once

#include "effects/full_screen_pass.h"
#include "effects/reflection_inputs.h"
#include "graphics/constant_buffer.h"
#include "graphics/pass_program.h"
#include "graphics/render_targets.h"
#include "platform/math/types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vantor {

class DeviceContext;
class GraphicsDevice;

// The pixel-shader constants of every pass of the hierarchical-depth reflections.
struct HiZConstants {
    int32_t mipCount = 0;
    // The visibility level the pre-integration pass builds, and the one it reads.
    int32_t currentMip = 0;
    int32_t previousMip = 0;
    // The most steps a ray takes through the depth pyramid.
    float traceLimit = 40.0f;
    // The size of the viewport in use.
    float2 mipSize{};
    // Depth differences below this are the surface the ray started from.
    float epsilon = 0.01f;
    float intensity = 1.0f;
};
static_assert(sizeof(HiZConstants) == 32);
static_assert(offsetof(HiZConstants, traceLimit) == 12);
static_assert(offsetof(HiZConstants, mipSize) == 16);
static_assert(offsetof(HiZConstants, intensity) == 28);

// Screen-space reflections traced through a depth pyramid and gathered with cones: the lit
// image seeds a colour pyramid blurred level by level, the depth buffer a pyramid of each
// texel's nearest and farthest depth, and a pyramid records how much of each texel's depth range
// is filled. A ray from every pixel climbs and descends the depth pyramid to its hit, and a cone
// along it, as wide as the surface is rough, reads the blurred colour levels its footprint
// matches, weighted by visibility, into the view target.
class HiZConeTracedSSR {
public:
    HiZConeTracedSSR(GraphicsDevice& device, uint32_t width, uint32_t height,
                     const FullScreenQuad& quad);

    // Recreates the pyramids and the ray target at the new size and their viewports.
    void resize(uint32_t width, uint32_t height);
    // Every pyramid, target and program exists.
    bool canRender() const;
    // Adds the reflections into `hdrTarget` (the view's lit image), reading the G-buffer's
    // normals, specular colour and depth. Draws nothing, returning false, when it cannot render.
    bool render(DeviceContext& context, const RenderTexture& hdrTarget,
                const ReflectionInputs& gBuffer);

    MipRenderTexture hiZBuffer;       // R32G32: nearest and farthest depth
    MipRenderTexture colourChain;     // the lit image, blurred a little more each level
    MipRenderTexture halfChain;       // the horizontal blur between two colour levels
    MipRenderTexture visibilityChain; // the filled share of each texel's depth range
    RenderTexture rayTarget;          // each pixel's hit: texture position, depth, confidence
    std::vector<D3D11_VIEWPORT> viewports;
    ID3D11SamplerState* pointClamp = nullptr;
    ID3D11SamplerState* trilinearClamp = nullptr;
    ConstantBuffer<HiZConstants> constants;
    PassProgram copyProgram;
    PassProgram hiZProgram;
    PassProgram preIntegrationProgram;
    PassProgram horizontalProgram;
    PassProgram verticalProgram;
    PassProgram rayTracingProgram;
    PassProgram coneTracingProgram;

private:
    void seedPyramids(DeviceContext& context, const RenderTexture& hdrTarget,
                      ID3D11ShaderResourceView* depth);
    void buildHiZ(DeviceContext& context);
    void preIntegrate(DeviceContext& context);
    void preConvolve(DeviceContext& context);
    void traceRays(DeviceContext& context, const ReflectionInputs& gBuffer);
    void traceCones(DeviceContext& context, const RenderTexture& hdrTarget,
                    const ReflectionInputs& gBuffer);
    void uploadMipSize(DeviceContext& context, uint32_t level);

    const FullScreenQuad& quad;
    GraphicsDevice& device;
};

} // namespace Vantor
