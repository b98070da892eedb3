#pragma once

#include "graphics/render_targets.h"
#include "platform/gpu/d3d11.h"
#include "shaders/Include/binding_slots.h"

#include <cstdint>

namespace Vantor {

class DeviceContext;

inline constexpr uint32_t gBufferFirstInputSlot = GBUFFER_FIRST_SLOT;

// The deferred pass's surfaces. Channels (written by the G-buffer shaders, read by the light
// shaders):
//   target0  rg octahedral view-space normal, b roughness, a material flag
//   target1  rgb diffuse albedo, a opacity
//   target2  rgb specular colour (reflectance at normal incidence)
//   target3  rg screen-space velocity in texture units per frame
//   depth    the hardware depth
class GBuffer {
public:
    GBuffer() = default;
    GBuffer(uint32_t width, uint32_t height);

    // Binds target0 ... target3 and the two extra targets (either may be null) with the depth,
    // clears every bound target to zero and the depth to 1, and sets the viewport.
    void bindAsTargets(DeviceContext& context, ID3D11RenderTargetView* extraTarget4,
                       ID3D11RenderTargetView* extraTarget5);
    // The four targets and the depth at pixel slots 20 ... 24.
    void bindAsInputs(DeviceContext& context);
    void unbindInputs(DeviceContext& context);

    RenderTexture target0;
    RenderTexture target1;
    RenderTexture target2;
    RenderTexture target3;
    DepthTexture depth;
    D3D11_VIEWPORT viewport{};
};

} // namespace Vantor
