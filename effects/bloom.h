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

// The pixel-shader constants of every bloom pass.
struct BloomConstants {
    // Colour above this value glows; the image is tone-mapped, so 1 is white.
    float brightThreshold = 0.95f;
    float zero[3]{};
};
static_assert(sizeof(BloomConstants) == 16);
static_assert(offsetof(BloomConstants, brightThreshold) == 0);

// Glow around the brightest parts of a tone-mapped image: the image is reduced (through a
// half-size step to a quarter of its size in each direction), its parts above the threshold are
// kept, blurred with a separable Gaussian in several rounds and added onto a destination.
class Bloom {
public:
    // How far the image is reduced before the blur.
    enum class DownsampleMode : uint32_t { Full = 0, Half = 1, Quarter = 2 };

    Bloom(GraphicsDevice& device, uint32_t width, uint32_t height, const FullScreenQuad& quad);

    // The size of the blur targets for a `width` x `height` image in `mode`: the float product
    // with the mode's factor, truncated, and never below one texel.
    static uint32_t reducedExtent(uint32_t extent, DownsampleMode mode);

    void resize(uint32_t width, uint32_t height);
    // Adds the glow of `source` onto `destination`, whose contents are kept (alpha untouched);
    // both are the size given to `resize`, and may be the same texture. Returns false, drawing
    // nothing, when a program lacks a shader or a target could not be created.
    bool render(DeviceContext& context, ID3D11ShaderResourceView* source,
                ID3D11RenderTargetView* destination);

    // Blur targets: the first holds the bright pass and each vertical blur, the second each
    // horizontal blur.
    RenderTexture blurTargets[2];
    // Half the image's size; made only when the mode reduces to a quarter.
    RenderTexture halfTarget;
    PassProgram downsampleProgram;
    PassProgram brightPassProgram;
    PassProgram horizontalBlurProgram;
    PassProgram verticalBlurProgram;
    PassProgram compositeProgram;
    ID3D11SamplerState* sampler = nullptr;
    D3D11_VIEWPORT halfViewport{};
    D3D11_VIEWPORT reducedViewport{};
    D3D11_VIEWPORT fullViewport{};
    uint32_t blurIterations = 4;
    DownsampleMode downsampleMode = DownsampleMode::Quarter;
    float brightThreshold = 0.95f;
    uint32_t width = 0;
    uint32_t height = 0;

private:
    bool canRender() const;
    ID3D11ShaderResourceView* downsample(DeviceContext& context, ID3D11ShaderResourceView* source);
    void brightPass(DeviceContext& context, ID3D11ShaderResourceView* source);
    void blur(DeviceContext& context);
    void composite(DeviceContext& context, ID3D11RenderTargetView* destination);

    const FullScreenQuad& quad;
    GraphicsDevice& device;
};

} // namespace Vantor
