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

// The pixel-shader constants of every pass of the linear screen-space reflections.
struct SSLRConstants {
    // The size of the viewport in use.
    float2 mipSize{};
    // How far behind the depth buffer (view-space units) a ray still counts as hitting it.
    float thickness = 0.25f;
    // The camera's near clip distance, written every render.
    float nearPlane = 0.0f;
    // Pixels between two steps of a ray, and the most steps it takes.
    float stride = 2.0f;
    float maxSteps = 200.0f;
    // The longest ray (view-space units): the first camera's far clip distance, then kept.
    float maxDistance = 0.0f;
    // The shortest screen-space ray (pixels).
    float epsilon = 0.01f;
    float mipCount = 0.0f;
    // Reflections fade out from this share of the way between the screen's centre and its edge
    // to that one.
    float fadeStart = 0.95f;
    float fadeEnd = 1.0f;
    // How sharply a ray's confidence falls as it uses up its steps (a power).
    float extraParameter = 2.0f;
};
static_assert(sizeof(SSLRConstants) == 48);
static_assert(offsetof(SSLRConstants, nearPlane) == 12);
static_assert(offsetof(SSLRConstants, maxDistance) == 24);
static_assert(offsetof(SSLRConstants, mipCount) == 32);
static_assert(offsetof(SSLRConstants, extraParameter) == 44);

// Screen-space reflections by linear ray marching: every pixel's reflection ray steps across
// the screen until it passes behind the depth buffer; the lit image is blurred level by level
// into a colour pyramid; then the environment probes' specular term, which the light pass has
// just added, is taken out of the view target again and put back blended with the pyramid read
// over a cone at each ray's hit, so that the probes' term stays where rays miss.
class SSLR {
public:
    SSLR(GraphicsDevice& device, uint32_t width, uint32_t height, const FullScreenQuad& quad);

    // Recreates the pyramids and the ray target at the new size and their viewports.
    void resize(uint32_t width, uint32_t height);
    // Every pyramid, target and program exists.
    bool canRender() const;
    // Replaces the term `indirectSpecular` in `hdrTarget` (the view's lit image) by the
    // reflections, for a camera with these clip distances; the first render keeps `farZ` as the
    // longest ray. Draws nothing, returning false, when it cannot render.
    bool render(DeviceContext& context, float nearZ, float farZ, const ReflectionInputs& gBuffer,
                const RenderTexture& hdrTarget, const RenderTexture& indirectSpecular);

    RenderTexture rayTarget;      // each pixel's hit: texture position, distance, confidence
    MipRenderTexture colourChain; // the lit image, blurred a little more each level
    MipRenderTexture halfChain;   // the vertical blur between two colour levels
    std::vector<D3D11_VIEWPORT> viewports;
    ID3D11SamplerState* trilinearClamp = nullptr;
    ConstantBuffer<SSLRConstants> constants;
    PassProgram rayTracingProgram;
    PassProgram copyProgram;
    PassProgram horizontalProgram;
    PassProgram verticalProgram;
    PassProgram coneTracingProgram;
    PassProgram subtractProgram;

private:
    void traceRays(DeviceContext& context, const ReflectionInputs& gBuffer);
    void convolve(DeviceContext& context, const RenderTexture& hdrTarget);
    void subtract(DeviceContext& context, const RenderTexture& hdrTarget,
                  const RenderTexture& indirectSpecular);
    void traceCones(DeviceContext& context, const ReflectionInputs& gBuffer,
                    const RenderTexture& hdrTarget, const RenderTexture& indirectSpecular);
    void uploadMipSize(DeviceContext& context, uint32_t level);

    const FullScreenQuad& quad;
    GraphicsDevice& device;
};

} // namespace Vantor
