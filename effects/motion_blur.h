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

// The pixel-shader constants of the blur pass.
struct MotionBlurConstants {
    // Multiplies the per-frame velocity so that the blur length follows the frame's duration.
    float velocityScale = 0.0f;
    // The most samples the blur takes along a pixel's velocity.
    int32_t sampleCount = 0;
    float zero[2] = {0.0f, 0.0f};
};
static_assert(sizeof(MotionBlurConstants) == 16);
static_assert(offsetof(MotionBlurConstants, velocityScale) == 0);
static_assert(offsetof(MotionBlurConstants, sampleCount) == 4);
static_assert(offsetof(MotionBlurConstants, zero) == 8);

// Blurs a linear HDR image along the screen-space velocity the geometry passes write, over the
// distance a pixel travels in one frame of `targetFrameTime` scaled to the frame's real
// duration, into an output target.
class MotionBlur {
public:
    MotionBlur(GraphicsDevice& device, uint32_t width, uint32_t height, const FullScreenQuad& quad);

    void resize(uint32_t width, uint32_t height);
    // Writes `input` blurred into `output`, `frameTime` in seconds. A frame time that is not
    // positive (the frame timer reports 0 until it has its first sample) gives no velocity
    // scale: nothing is written, and the result is false. So too without both shaders of the
    // blur program.
    bool render(DeviceContext& context, const RenderTexture& velocityTarget,
                ID3D11ShaderResourceView* input, RenderTexture& output, float frameTime);

    PassProgram blurProgram;
    ConstantBuffer<MotionBlurConstants> constants;
    D3D11_VIEWPORT viewport{};
    float targetFrameTime = 0.0f;

private:
    void bindConstants(DeviceContext& context, float frameTime);

    const FullScreenQuad& quad;
};

} // namespace Vantor
