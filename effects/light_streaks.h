#pragma once

#include "effects/full_screen_pass.h"
#include "graphics/constant_buffer.h"
#include "graphics/pass_program.h"
#include "graphics/render_targets.h"
#include "platform/math/types.h"

#include <cstddef>
#include <cstdint>

namespace Vantor {

class DeviceContext;
class GraphicsDevice;

// The pixel-shader constants of the streak pass.
struct LightStreaksConstants {
    // Where the streaks converge, in texture coordinates (0 to 1, y down); may lie off screen.
    float2 lightPosition{0.5f, 0.5f};
    // The share of the way from a pixel to the light that its samples cover.
    float density = 1.0f;
    // Each sample counts this much less than the one before it, nearer the pixel.
    float decay = 0.99f;
    float weight = 1.0f;
    // Scales the whole sum; the owner sets it before each render.
    float exposure = 0.15f;
    // Samples taken between a pixel and the light, besides the pixel itself.
    int32_t sampleCount = 200;
    float zero = 0.0f;
};
static_assert(sizeof(LightStreaksConstants) == 32);
static_assert(offsetof(LightStreaksConstants, lightPosition) == 0);
static_assert(offsetof(LightStreaksConstants, density) == 8);
static_assert(offsetof(LightStreaksConstants, decay) == 12);
static_assert(offsetof(LightStreaksConstants, weight) == 16);
static_assert(offsetof(LightStreaksConstants, exposure) == 20);
static_assert(offsetof(LightStreaksConstants, sampleCount) == 24);
static_assert(offsetof(LightStreaksConstants, zero) == 28);

// Light shafts from a bright source: a radial blur of an image towards the light's screen
// position, drawn into a half-size streak target, then upsampled and added onto a destination.
class LightStreaks {
public:
    LightStreaks(GraphicsDevice& device, uint32_t width, uint32_t height,
                 const FullScreenQuad& quad);

    // `width` x `height` is the destination's size. The streak target is half of it in each
    // direction (truncated, at least one texel) while `halfResolution` is set, else the same.
    void resize(uint32_t width, uint32_t height);
    // Blurs `source` towards `lightPosition` (texture coordinates) into the streak target and
    // adds the result onto `destination`, whose contents are kept. Only the colour is added:
    // the destination's alpha stays as it was.
    void render(DeviceContext& context, ID3D11ShaderResourceView* source,
                ID3D11RenderTargetView* destination, float2 lightPosition);

    ConstantBuffer<LightStreaksConstants> constants;
    RenderTexture streakTarget;
    PassProgram streaksProgram;
    PassProgram addBackProgram;
    ID3D11SamplerState* sampler = nullptr;
    D3D11_VIEWPORT fullViewport{};
    D3D11_VIEWPORT halfViewport{};
    bool halfResolution = true;

private:
    void bindConstants(DeviceContext& context, float2 lightPosition);
    void drawStreaks(DeviceContext& context, ID3D11ShaderResourceView* source);
    void addOnto(DeviceContext& context, ID3D11RenderTargetView* destination);

    const FullScreenQuad& quad;
    GraphicsDevice& device;
};

} // namespace Vantor
