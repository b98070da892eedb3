#pragma once

#include "platform/gpu/d3d11.h"

#include <mutex>
#include <utility>
#include <vector>

namespace Vantor {

class GraphicsDevice;

// Creation of each kind of state through the device (defined with GraphicsDevice).
ComPtr<ID3D11BlendState> createState(GraphicsDevice& device, const D3D11_BLEND_DESC& desc);
ComPtr<ID3D11DepthStencilState> createState(GraphicsDevice& device,
                                            const D3D11_DEPTH_STENCIL_DESC& desc);
ComPtr<ID3D11RasterizerState> createState(GraphicsDevice& device,
                                          const D3D11_RASTERIZER_DESC& desc);
ComPtr<ID3D11SamplerState> createState(GraphicsDevice& device, const D3D11_SAMPLER_DESC& desc);

// Descriptions compare field by field: integers and enumerators by equality, floats as equal
// when neither is less or greater than the other.
bool sameDescription(const D3D11_BLEND_DESC& a, const D3D11_BLEND_DESC& b);
bool sameDescription(const D3D11_DEPTH_STENCIL_DESC& a, const D3D11_DEPTH_STENCIL_DESC& b);
bool sameDescription(const D3D11_RASTERIZER_DESC& a, const D3D11_RASTERIZER_DESC& b);
bool sameDescription(const D3D11_SAMPLER_DESC& a, const D3D11_SAMPLER_DESC& b);

// One shared state object per distinct description. Lookups may come from the frame thread and
// the scene-loading threads at once. Entries are never removed before `clear`.
template <class Description, class State> class RenderStateCache {
public:
    explicit RenderStateCache(GraphicsDevice& device) : owner(device) {}
    RenderStateCache(const RenderStateCache&) = delete;
    RenderStateCache& operator=(const RenderStateCache&) = delete;

    // The state for `description`, created on first use; null when creation fails, in which case
    // nothing is stored and the next lookup tries again.
    State* get(const Description& description) {
        std::lock_guard lock(mutex);
        for (const auto& [stored, state] : entries) {
            if (sameDescription(stored, description))
                return state.get();
        }
        ComPtr<State> created = createState(owner, description);
        if (!created)
            return nullptr;
        State* state = created.get();
        entries.emplace_back(description, std::move(created));
        return state;
    }

    // Releases every state object.
    void clear() {
        std::lock_guard lock(mutex);
        entries.clear();
    }

    size_t size() const {
        std::lock_guard lock(mutex);
        return entries.size();
    }

private:
    GraphicsDevice& owner;
    mutable std::mutex mutex;
    std::vector<std::pair<Description, ComPtr<State>>> entries;
};

using BlendStateCache = RenderStateCache<D3D11_BLEND_DESC, ID3D11BlendState>;
using DepthStencilStateCache = RenderStateCache<D3D11_DEPTH_STENCIL_DESC, ID3D11DepthStencilState>;
using RasterizerStateCache = RenderStateCache<D3D11_RASTERIZER_DESC, ID3D11RasterizerState>;
using SamplerStateCache = RenderStateCache<D3D11_SAMPLER_DESC, ID3D11SamplerState>;

} // namespace Vantor
