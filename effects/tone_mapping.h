#pragma once

#include "effects/full_screen_pass.h"
#include "graphics/pass_program.h"
#include "graphics/render_targets.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Vantor {

class DeviceContext;
class GraphicsDevice;

// The pixel-shader constants of every tone-mapping pass: the last mip of the luminance chain
// and the parameters A to F and W of Hable's filmic curve.
struct ToneMappingConstants {
    int32_t lastMipLevel = 0;
    float shoulderStrength = 0.22f;
    float linearStrength = 0.30f;
    float linearAngle = 0.10f;
    float toeStrength = 0.20f;
    float toeNumerator = 0.01f;
    float toeDenominator = 0.30f;
    float linearWhite = 11.2f;
};
static_assert(sizeof(ToneMappingConstants) == 32);
static_assert(offsetof(ToneMappingConstants, lastMipLevel) == 0);
static_assert(offsetof(ToneMappingConstants, shoulderStrength) == 4);
static_assert(offsetof(ToneMappingConstants, linearStrength) == 8);
static_assert(offsetof(ToneMappingConstants, linearAngle) == 12);
static_assert(offsetof(ToneMappingConstants, toeStrength) == 16);
static_assert(offsetof(ToneMappingConstants, toeNumerator) == 20);
static_assert(offsetof(ToneMappingConstants, toeDenominator) == 24);
static_assert(offsetof(ToneMappingConstants, linearWhite) == 28);

// Side of the square luminance chain for a screen whose smaller side is n: 2048 above 2048,
// else the largest power of two below n for n > 4, else 2 for 3 and 4, else 1.
uint32_t luminanceDimension(uint32_t n);

// Maps an HDR image into 0..1: measures the average scene luminance (geometric mean, through the
// mips of a log-luminance square), adapts to it over frames through a pair of 1x1 targets
// written in turn, and applies a filmic curve with the exposure the adapted luminance gives,
// into an output target.
class ToneMapping {
public:
    ToneMapping(GraphicsDevice& device, uint32_t width, uint32_t height,
                const FullScreenQuad& quad);

    void resize(uint32_t width, uint32_t height);
    // Writes `input` tone-mapped into `output` and returns true; with `lumaOutput`, also the
    // perceptual luma of each mapped pixel into it (the antialiasing filter's luma target). With
    // a program missing a shader it writes nothing and returns false, so the chain keeps the
    // image it had.
    bool render(DeviceContext& context, ID3D11ShaderResourceView* input, RenderTexture& output,
                ID3D11RenderTargetView* lumaOutput = nullptr);

    RenderTexture luminanceTarget;
    std::array<RenderTexture, 2> adaptedLuminance;
    PassProgram logLuminanceProgram;
    PassProgram adaptationProgram;
    PassProgram toneMapProgram;
    D3D11_VIEWPORT luminanceViewport{};
    D3D11_VIEWPORT adaptationViewport{};
    D3D11_VIEWPORT screenViewport{};
    // Which adapted-luminance texture was written last.
    uint32_t currentAdapted = 0;
    uint32_t lastMipLevel = 0;

private:
    void bindConstants(DeviceContext& context);
    void measureLogLuminance(DeviceContext& context, ID3D11ShaderResourceView* input);
    void adaptLuminance(DeviceContext& context);
    void applyToneCurve(DeviceContext& context, ID3D11ShaderResourceView* input,
                        RenderTexture& output, ID3D11RenderTargetView* lumaOutput);

    GraphicsDevice* device;
    const FullScreenQuad& quad;
};

} // namespace Vantor
