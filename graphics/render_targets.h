#pragma once

// The off-screen surfaces of the renderer. Each creates a texture and the views its passes
// need, through the graphics device it is given, and lets go of the texture: the views keep
// it alive. A view that could not be created is null; construction never fails. There is no
// resize: owners construct a new object.

#include "platform/gpu/d3d11.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Vantor {

class GraphicsDevice;

class RenderTexture {
public:
    RenderTexture() = default;
    // One mip level in `format`.
    RenderTexture(GraphicsDevice& device, uint32_t width, uint32_t height, DXGI_FORMAT format);
    // A full mip chain of R16G16B16A16_FLOAT that can generate its mips.
    RenderTexture(GraphicsDevice& device, uint32_t width, uint32_t height);

    // Both views were made: the texture can be drawn into and read.
    bool isComplete() const { return renderTargetView && shaderResourceView; }

    ComPtr<ID3D11RenderTargetView> renderTargetView;     // mip 0
    ComPtr<ID3D11ShaderResourceView> shaderResourceView; // all mips
    uint32_t width = 0;
    uint32_t height = 0;
};

class MipRenderTexture {
public:
    MipRenderTexture() = default;
    MipRenderTexture(GraphicsDevice& device, uint32_t width, uint32_t height, DXGI_FORMAT format);

    // Every view was made: the whole pyramid's and each level's.
    bool isComplete() const;

    ComPtr<ID3D11ShaderResourceView> shaderResourceView; // all mips
    std::vector<ComPtr<ID3D11ShaderResourceView>> mipShaderResourceViews;
    std::vector<ComPtr<ID3D11RenderTargetView>> mipRenderTargetViews;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t mipCount = 0;
};

class RenderTextureCube {
public:
    RenderTextureCube() = default;
    RenderTextureCube(GraphicsDevice& device, uint32_t size, bool generateMips);

    std::array<ComPtr<ID3D11RenderTargetView>, 6> faceRenderTargetViews;
    ComPtr<ID3D11ShaderResourceView> shaderResourceView; // the cube, all mips
    uint32_t size = 0;
};

class DepthTexture {
public:
    DepthTexture() = default;
    // `depthFormat` is DXGI_FORMAT_D32_FLOAT or DXGI_FORMAT_D24_UNORM_S8_UINT.
    DepthTexture(GraphicsDevice& device, uint32_t width, uint32_t height, DXGI_FORMAT depthFormat);

    ComPtr<ID3D11DepthStencilView> depthStencilView;
    ComPtr<ID3D11ShaderResourceView> shaderResourceView;
    uint32_t width = 0;
    uint32_t height = 0;
};

class DepthTextureArray {
public:
    DepthTextureArray() = default;
    DepthTextureArray(GraphicsDevice& device, uint32_t width, uint32_t height, uint32_t sliceCount);

    ComPtr<ID3D11ShaderResourceView> shaderResourceView;
    ComPtr<ID3D11DepthStencilView> depthStencilView; // all slices
    std::vector<ComPtr<ID3D11DepthStencilView>> sliceDepthStencilViews;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t sliceCount = 0;
};

class DepthTextureCube {
public:
    DepthTextureCube() = default;
    DepthTextureCube(GraphicsDevice& device, uint32_t size);

    std::array<ComPtr<ID3D11DepthStencilView>, 6> faceDepthStencilViews;
    ComPtr<ID3D11ShaderResourceView> shaderResourceView;
    uint32_t size = 0;
};

class RenderTexture3D {
public:
    RenderTexture3D() = default;
    RenderTexture3D(GraphicsDevice& device, uint32_t width, uint32_t height, uint32_t depth);

    ComPtr<ID3D11RenderTargetView> renderTargetView; // all depth slices
    ComPtr<ID3D11ShaderResourceView> shaderResourceView;
    std::vector<ComPtr<ID3D11RenderTargetView>> sliceRenderTargetViews;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
};

} // namespace Vantor
