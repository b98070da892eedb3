#pragma once

// Reads one texel of a texture back to the CPU after the work queued before it, so that a
// benchmark's time includes the driver's drawing and not only the submission.

#include "graphics/graphics_device.h"

#include <benchmark/benchmark.h>

namespace Vantor {

class TexelReadBack {
public:
    // `source` is the view whose texture is read; `format` its texel format.
    TexelReadBack(GraphicsDevice& device, ID3D11View* source, DXGI_FORMAT format)
        : immediate(device.context.immediateContext.get()) {
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = desc.Height = desc.MipLevels = desc.ArraySize = 1;
        desc.Format = format;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_STAGING;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        staging = device.createTexture2D(desc);
        source->GetResource(texture.put());
    }

    // Waits for the texel at the centre of an 800 x 600 target.
    void read() {
        const D3D11_BOX texel{400, 300, 0, 401, 301, 1};
        immediate->CopySubresourceRegion(staging.get(), 0, 0, 0, 0, texture.get(), 0, &texel);
        D3D11_MAPPED_SUBRESOURCE mapped;
        if (SUCCEEDED(immediate->Map(staging.get(), 0, D3D11_MAP_READ, 0, &mapped))) {
            benchmark::DoNotOptimize(*static_cast<const uint8_t*>(mapped.pData));
            immediate->Unmap(staging.get(), 0);
        }
    }

private:
    ID3D11DeviceContext* immediate;
    ComPtr<ID3D11Texture2D> staging;
    ComPtr<ID3D11Resource> texture;
};

} // namespace Vantor
