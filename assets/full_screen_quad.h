#pragma once

#include "platform/gpu/d3d11.h"

#include <cstdint>

namespace Vantor {

class DeviceContext;
class GraphicsDevice;

// The quad covering clip space, as position-only vertices, that every screen-space pass draws.
struct FullScreenQuad {
    explicit FullScreenQuad(GraphicsDevice& device);
    void bind(DeviceContext& context) const;
    // One indexed draw of the whole quad; the quad must be bound.
    void draw(DeviceContext& context) const;
    void bindAndDraw(DeviceContext& context) const;

    ComPtr<ID3D11Buffer> vertexBuffer;
    uint32_t vertexStride = 0;
    ComPtr<ID3D11Buffer> indexBuffer;
    DXGI_FORMAT indexFormat = DXGI_FORMAT_R16_UINT;
    ID3D11InputLayout* inputLayout = nullptr;
    D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    uint32_t indexCount = 0;
};

} // namespace Vantor
