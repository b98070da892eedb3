#pragma once

#include "graphics/device_context.h"
#include "platform/gpu/d3d11.h"
#include "platform/system/log.h"

#include <cstdint>
#include <cstring>

namespace Vantor {

// A dynamic constant buffer of sizeof(T) bytes with its CPU copy. T is a plain record laid out
// as the shaders read it (std140), a multiple of 16 bytes.
template <class T> class ConstantBuffer {
    static_assert(sizeof(T) % 16 == 0, "constant buffers are whole 16-byte rows");

public:
    // Uploads `data` with a discarding map. A failed map keeps the buffer's previous contents.
    void update(DeviceContext& context) {
        D3D11_MAPPED_SUBRESOURCE mapped;
        if (FAILED(context.immediateContext->Map(buffer.get(), 0, D3D11_MAP_WRITE_DISCARD, 0,
                                                 &mapped))) {
            logError("Unable to map the constant buffer.");
            return;
        }
        std::memcpy(mapped.pData, &data, sizeof(T));
        context.immediateContext->Unmap(buffer.get(), 0);
    }

    // Uploads `data`, then binds the buffer at pixel-shader constant slot `slot`.
    void updateForPixelShader(DeviceContext& context, uint32_t slot) {
        update(context);
        ID3D11Buffer* raw = buffer.get();
        context.immediateContext->PSSetConstantBuffers(slot, 1, &raw);
    }

    ComPtr<ID3D11Buffer> buffer;
    T data{};
};

} // namespace Vantor
