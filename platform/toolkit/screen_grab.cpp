/*
 * Saves the top level of a 2D texture as an RGB PNG. The texture may lie in memory the CPU can't
 * read, so it is copied into a staging texture, mapped, converted row by row and unmapped before
 * the file is written. Each step that fails ends the call with its HRESULT.
 */
#include "platform/toolkit/screen_grab.h"

#include <stb_image_write.h>

#include <cstring>
#include <vector>

namespace Vantor::Platform::Toolkit {
namespace {

enum class ChannelOrder { Rgba, Bgra, Unsupported };

ChannelOrder channelOrder(DXGI_FORMAT format) {
    switch (format) {
    case DXGI_FORMAT_R8G8B8A8_TYPELESS:
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        return ChannelOrder::Rgba;
    case DXGI_FORMAT_B8G8R8A8_TYPELESS:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
    // The X8 formats can share the BGRA path because the fourth byte is dropped anyway.
    case DXGI_FORMAT_B8G8R8X8_TYPELESS:
    case DXGI_FORMAT_B8G8R8X8_UNORM:
    case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB:
        return ChannelOrder::Bgra;
    default:
        return ChannelOrder::Unsupported;
    }
}

std::vector<uint8_t> toRgb(const D3D11_MAPPED_SUBRESOURCE& mapped, UINT width, UINT height,
                           ChannelOrder order) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    const bool swap = order == ChannelOrder::Bgra;
    for (UINT y = 0; y < height; ++y) {
        // Mapped rows are RowPitch bytes apart, which may be more than width * 4, so each row
        // start is computed from the pitch. The output has no padding.
        const auto* row = static_cast<const uint8_t*>(mapped.pData) + size_t{y} * mapped.RowPitch;
        uint8_t* out = &rgb[size_t{y} * width * 3];
        for (UINT x = 0; x < width; ++x, row += 4, out += 3) {
            // A BGRA texel stored as 10, 20, 30, 255 is written as 30, 20, 10.
            out[0] = swap ? row[2] : row[0];
            out[1] = row[1];
            out[2] = swap ? row[0] : row[2];
        }
    }
    return rgb;
}

} // namespace

HRESULT SaveWICTextureToFile(ID3D11DeviceContext* context, ID3D11Resource* source, ContainerFormat,
                             const std::string& fileName) {
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    if (!context || !source || fileName.empty())
        return E_INVALIDARG;
    // The type must be known before the static_cast below, which checks nothing itself.
    source->GetType(&dimension);
    if (dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D)
        return E_INVALIDARG;
    auto* texture = static_cast<ID3D11Texture2D*>(source);
    D3D11_TEXTURE2D_DESC desc;
    texture->GetDesc(&desc);
    const ChannelOrder order = channelOrder(desc.Format);
    if (order == ChannelOrder::Unsupported)
        return E_NOTIMPL;

    ComPtr<ID3D11Device> device;
    context->GetDevice(device.put());
    // Size and format stay equal to the source, as the copy requires. Staging textures allow no
    // bind flags, and flags such as the cube one wouldn't fit a single slice.
    D3D11_TEXTURE2D_DESC stagingDesc = desc;
    stagingDesc.MipLevels = 1;
    stagingDesc.ArraySize = 1;
    stagingDesc.Usage = D3D11_USAGE_STAGING;
    stagingDesc.BindFlags = 0;
    stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    stagingDesc.MiscFlags = 0;
    ComPtr<ID3D11Texture2D> staging;
    HRESULT result = device->CreateTexture2D(&stagingDesc, nullptr, staging.put());
    if (FAILED(result))
        return result;
    context->CopySubresourceRegion(staging.get(), 0, 0, 0, 0, texture, 0, nullptr);
    D3D11_MAPPED_SUBRESOURCE mapped;
    // With no flags given, Map waits until the GPU has finished the copy.
    result = context->Map(staging.get(), 0, D3D11_MAP_READ, 0, &mapped);
    if (FAILED(result))
        return result;
    // Converted into its own vector first, because the mapped pointer is no longer valid after
    // Unmap.
    const std::vector<uint8_t> rgb = toRgb(mapped, desc.Width, desc.Height, order);
    context->Unmap(staging.get(), 0);
    // The stride is width * 3, the packed rows toRgb produces; a return of 0 means the write
    // failed.
    const int written = stbi_write_png(fileName.c_str(), static_cast<int>(desc.Width),
                                       static_cast<int>(desc.Height), 3, rgb.data(),
                                       static_cast<int>(desc.Width * 3));
    return written ? S_OK : E_FAIL;
}

} // namespace Vantor::Platform::Toolkit
