#pragma once

#include "graphics/pass_profiler.h"
#include "platform/gpu/d3d11.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

namespace Vantor {

class DeviceContext;

// The clear colour of most targets.
inline constexpr std::array<float, 4> transparentBlack = {0.0f, 0.0f, 0.0f, 0.0f};

// Where a pass draws and what it clears first.
struct RenderPassSetup {
    static constexpr uint32_t maxTargets = D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT;

    // Names the pass in frame timings: "geometry", "point lights", "tone mapping" ... Passes of
    // one name in a frame add up.
    std::string_view name{};
    // Render targets 0, 1, ...; null and unlisted targets leave their slot empty.
    std::array<ID3D11RenderTargetView*, maxTargets> targets{};
    ID3D11DepthStencilView* depth = nullptr;
    D3D11_VIEWPORT viewport{};
    // When set, every listed target is cleared to this colour.
    std::optional<std::array<float, 4>> clearColour{};
    // When set, the depth view is cleared to this depth and its stencil to 0.
    std::optional<float> clearDepth{};
};

// One render pass as a scope: binding the targets, the viewport and the clears begin it; the end
// of the scope unbinds the targets and empties every pixel-shader slot the pass was given inputs
// at (through the device context, so that its shadow stays exact and the next pass may bind the
// same texture as a target). The whole scope, binds and clears included, is timed under the
// pass's name when a profiler is attached to the context.
class RenderPass {
public:
    RenderPass(DeviceContext& context, const RenderPassSetup& setup);
    ~RenderPass();
    RenderPass(const RenderPass&) = delete;
    RenderPass& operator=(const RenderPass&) = delete;

    // Binds `views` at the pixel-shader slots from `firstSlot` on for the rest of the pass.
    void read(uint32_t firstSlot, std::initializer_list<ID3D11ShaderResourceView*> views);
    // The pixels draws with a scissoring rasterizer state are kept to (others ignore it).
    void setScissor(const D3D11_RECT& rect);
    void read(uint32_t firstSlot, std::span<ID3D11ShaderResourceView* const> views);

    std::string_view name() const { return passName; }

private:
    void clear(const RenderPassSetup& setup);
    void unbindInputs();

    // First member: timing starts before the targets are bound and ends after they are unbound.
    ProfiledScope timing;
    DeviceContext& context;
    std::string_view passName;
    std::bitset<D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT> inputSlots;
};

} // namespace Vantor
