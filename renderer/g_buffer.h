#pragma once

#include "graphics/render_targets.h"
#include "platform/gpu/d3d11.h"
#include "shaders/Include/binding_slots.h"

#include <array>
#include <cstdint>

namespace Vantor {

// The deferred pass's surfaces. Channels (written by the G-buffer shaders, read by the light
// shaders):
//   target0  rg octahedral view-space normal, b roughness, a material flag
//   target1  rgb diffuse albedo, a opacity
//   target2  rgb specular colour (reflectance at normal incidence)
//   target3  rg screen-space velocity in texture units per frame (two channels, so the
//            geometry passes write half the bytes a four-channel target would take)
//   depth    the hardware depth
class GBuffer {
public:
    GBuffer() = default;
    GBuffer(GraphicsDevice& device, uint32_t width, uint32_t height);

    // target0 ... target3 and the depth, for pixel slots GBUFFER_FIRST_SLOT on.
    std::array<ID3D11ShaderResourceView*, GBUFFER_SLOT_COUNT> inputs() const;
    RenderTexture& velocityTarget() { return target3; }

    RenderTexture target0;
    RenderTexture target1;
    RenderTexture target2;
    RenderTexture target3;
    DepthTexture depth;
    D3D11_VIEWPORT viewport{};
};

} // namespace Vantor
