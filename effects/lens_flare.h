#pragma once

#include "effects/full_screen_pass.h"
#include "graphics/constant_buffer.h"
#include "graphics/pass_program.h"
#include "graphics/render_targets.h"
#include "graphics/texture_cache.h"
#include "platform/math/types.h"

#include <cstddef>
#include <cstdint>

namespace Vantor {

class DeviceContext;
class GraphicsDevice;

// The pixel-shader constants of every lens-flare pass.
struct LensFlareConstants {
    // The bright pass keeps max(colour + brightPassBias, 0) * brightPassScale.
    float brightPassScale = 0.01f;
    float brightPassBias = -25.0f;
    // Ghosts: images of the bright parts mirrored through the screen centre, spaced by
    // ghostDispersal of the way from a pixel to the centre.
    int32_t ghostCount = 8;
    float ghostDispersal = 0.3f;
    // The radius of the ring the halo is drawn from, as a share of the way to the centre.
    float haloWidth = 0.6f;
    // How far apart, in texels, the red, green and blue of a ghost are read.
    float chromaticDistortion = 2.5f;
    // 1 / the size of the reduced targets.
    float2 texelSize{1.0f, 1.0f};
};
static_assert(sizeof(LensFlareConstants) == 32);
static_assert(offsetof(LensFlareConstants, brightPassScale) == 0);
static_assert(offsetof(LensFlareConstants, brightPassBias) == 4);
static_assert(offsetof(LensFlareConstants, ghostCount) == 8);
static_assert(offsetof(LensFlareConstants, ghostDispersal) == 12);
static_assert(offsetof(LensFlareConstants, haloWidth) == 16);
static_assert(offsetof(LensFlareConstants, chromaticDistortion) == 20);
static_assert(offsetof(LensFlareConstants, texelSize) == 24);

// The flare a camera lens throws from bright light, on the linear HDR image: a bright pass at a
// quarter of the size in each direction, ghosts and a halo generated from it, two rounds of
// Gaussian blur, and a finalize pass that modulates the features with a lens-dirt and a
// lens-star texture (each optional) and adds them onto a destination.
class LensFlare {
public:
    LensFlare(GraphicsDevice& device, uint32_t width, uint32_t height, const FullScreenQuad& quad);

    // The divisor of the reduced size in `downsampleMode` (0, 1 or 2; others count as 2).
    static uint32_t divisor(uint32_t downsampleMode);

    // Reduced size = the size divided by the mode's divisor (integer division, at least one).
    void resize(uint32_t width, uint32_t height);
    // Adds the flare of `source` onto `destination`, whose contents are kept (alpha untouched);
    // both are the size given to `resize`, and may be the same texture. Returns false, drawing
    // nothing, when a program lacks a shader or a target could not be created.
    bool render(DeviceContext& context, ID3D11ShaderResourceView* source,
                ID3D11RenderTargetView* destination);

    // Clamped to [0.001, 1]; NaN becomes 0.001.
    void setBrightPassScale(float scale);
    // Light above `threshold` (clamped to [0, 50]; NaN becomes 0) reaches the flare.
    void setBrightPassThreshold(float threshold);
    // A texture without a view is dropped: the slot stays empty and the flare goes without it.
    void setDirtTexture(const TextureBinding& texture);
    void setStarTexture(const TextureBinding& texture);

    RenderTexture brightTarget;
    RenderTexture featureTarget;
    TextureBinding dirtTexture;
    TextureBinding starTexture;
    ConstantBuffer<LensFlareConstants> constants;
    PassProgram brightPassProgram;
    PassProgram featureProgram;
    PassProgram horizontalBlurProgram;
    PassProgram verticalBlurProgram;
    PassProgram finalizeProgram;
    ID3D11SamplerState* sampler = nullptr;
    uint32_t downsampleMode = 2;
    uint32_t blurIterations = 2;
    D3D11_VIEWPORT fullViewport{};
    D3D11_VIEWPORT reducedViewport{};

private:
    bool canRender() const;
    void drawReduced(DeviceContext& context, const RenderTexture& target,
                     ID3D11ShaderResourceView* input, const PassProgram& program);
    void finalize(DeviceContext& context, ID3D11RenderTargetView* destination);

    const FullScreenQuad& quad;
    GraphicsDevice& device;
};

} // namespace Vantor
