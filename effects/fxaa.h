#pragma once

#include "effects/full_screen_pass.h"
#include "graphics/constant_buffer.h"
#include "graphics/pass_program.h"
#include "graphics/render_targets.h"

#include <cstddef>
#include <cstdint>

namespace Vantor {

class DeviceContext;
class GraphicsDevice;

// The pixel-shader constants of the antialiasing filter.
struct FXAAConstants {
    // How much of the local average is blended into a pixel that stands out from its
    // neighbourhood (0 off, 1 full).
    float qualitySubpix = 0.0f;
    // Local contrast below this share of the brightest neighbour is left alone.
    float qualityEdgeThreshold = 0.0f;
    // Local contrast below this absolute value is left alone (keeps dark areas untouched).
    float qualityEdgeThresholdMin = 0.0f;
    float zero = 0.0f;
};
static_assert(sizeof(FXAAConstants) == 16);
static_assert(offsetof(FXAAConstants, qualitySubpix) == 0);
static_assert(offsetof(FXAAConstants, qualityEdgeThreshold) == 4);
static_assert(offsetof(FXAAConstants, qualityEdgeThresholdMin) == 8);
static_assert(offsetof(FXAAConstants, zero) == 12);

// Fast approximate antialiasing of a tone-mapped image: one pass stores the perceptual
// luminance in a single-channel half-float intermediate, a second finds the edges in it and blends
// each edge pixel of the image with its neighbour across the edge, into an output target. The
// edge search reads one channel per sample instead of a whole colour.
class FXAA {
public:
    FXAA(GraphicsDevice& device, uint32_t width, uint32_t height, const FullScreenQuad& quad);

    void resize(uint32_t width, uint32_t height);
    // Copies the thresholds of `qualityPreset` (0 to 3) into the constants; any other value
    // leaves them as they are.
    void applyQualityPreset();
    // Writes `input` antialiased into `output` and returns true. With a program missing a shader
    // it writes nothing and returns false, so the chain keeps the image it had.
    bool render(DeviceContext& context, ID3D11ShaderResourceView* input, RenderTexture& output);
    // The same into any target of the size given to `resize` (the back buffer, when the filter
    // is the last effect of a frame). With `lumaWritten`, the pass before it stored the input's
    // luma into `lumaOutput()` already and the filter's own luma pass is left out (and not
    // needed).
    bool render(DeviceContext& context, ID3D11ShaderResourceView* input,
                ID3D11RenderTargetView* output, bool lumaWritten);
    // Where the pass before the filter may write the luma of the image it produces.
    ID3D11RenderTargetView* lumaOutput() const { return lumaTarget.renderTargetView.get(); }

    RenderTexture lumaTarget;
    ConstantBuffer<FXAAConstants> constants;
    PassProgram luminanceProgram;
    PassProgram filterProgram;
    ID3D11SamplerState* sampler = nullptr;
    uint32_t qualityPreset = 3;
    D3D11_VIEWPORT viewport{};

private:
    void bindConstants(DeviceContext& context);
    void storeLuminance(DeviceContext& context, ID3D11ShaderResourceView* input);
    void filterInto(DeviceContext& context, ID3D11ShaderResourceView* input,
                    ID3D11RenderTargetView* output);

    const FullScreenQuad& quad;
    GraphicsDevice& device;
};

} // namespace Vantor
