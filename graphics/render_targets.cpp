/*
 * Builds Direct3D 11 colour and depth textures together with the views that bind them for drawing
 * and for reading. The constructors share one path: describe the texture, create it, then make
 * target or depth views per mip, face or slice and shader views over the result. They differ in
 * mip count, array size and format, and the helpers at the top hold what they have in common. The
 * texture pointer is local to the constructor, so its views must be made before it returns. Failed
 * texture creation is logged here, not returned, and callers can only tell from the views.
 */
#include "graphics/render_targets.h"

#include "graphics/graphics_device.h"
#include "platform/system/log.h"

#include <algorithm>

namespace Vantor {
namespace {

constexpr UINT colourBinds = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
constexpr UINT depthBinds = D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE;
// As the mip count of a shader view, -1 means every level from the first one down, so the same
// constant fits single-level textures and full chains.
constexpr UINT allMips = static_cast<UINT>(-1);

// The description starts uninitialised, so each field has to be set here. A mipLevels of 0 makes
// Direct3D allocate the whole chain down to 1x1; 1 allocates the top level alone.
D3D11_TEXTURE2D_DESC textureDesc(uint32_t width, uint32_t height, UINT mipLevels, UINT arraySize,
                                 DXGI_FORMAT format, UINT bindFlags, UINT miscFlags = 0) {
    D3D11_TEXTURE2D_DESC desc;
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = mipLevels;
    desc.ArraySize = arraySize;
    desc.Format = format;
    // One sample per pixel. The view dimensions used below are the non-multisampled ones and would
    // not fit a multisampled texture.
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = bindFlags;
    desc.CPUAccessFlags = 0;
    desc.MiscFlags = miscFlags;
    return desc;
}

ComPtr<ID3D11Texture2D> createTexture(GraphicsDevice& device, const D3D11_TEXTURE2D_DESC& desc,
                                      const char* message) {
    ComPtr<ID3D11Texture2D> texture = device.createTexture2D(desc);
    if (!texture)
        logError(message);
    return texture;
}

constexpr const char* renderTextureMessage = "Failed to create render texture buffer.";
constexpr const char* depthTextureMessage = "Failed to create depth stencil texture buffer.";

// A render target view covers exactly one mip level, so a pyramid needs a call per level.
ComPtr<ID3D11RenderTargetView> mipTarget(GraphicsDevice& device, ID3D11Resource* texture,
                                         DXGI_FORMAT format, UINT mip) {
    D3D11_RENDER_TARGET_VIEW_DESC desc{};
    desc.Format = format;
    desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    desc.Texture2D.MipSlice = mip;
    return device.createRenderTargetView(texture, &desc);
}

// The three array values are the mip level, the first slice and the slice count. Cube faces are
// drawn this way because a cube is stored as six array slices and render target views have no cube
// dimension.
ComPtr<ID3D11RenderTargetView> arraySliceTarget(GraphicsDevice& device, ID3D11Resource* texture,
                                                DXGI_FORMAT format, UINT slice) {
    D3D11_RENDER_TARGET_VIEW_DESC desc{};
    desc.Format = format;
    desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
    desc.Texture2DArray = {0, slice, 1};
    return device.createRenderTargetView(texture, &desc);
}

// Covers mipLevels levels from firstMip on. With (0, allMips) a shader sees the whole chain; with
// (3, 1) it sees level 3 alone and addresses it as level 0.
ComPtr<ID3D11ShaderResourceView> mipResource(GraphicsDevice& device, ID3D11Resource* texture,
                                             DXGI_FORMAT format, UINT firstMip, UINT mipLevels) {
    D3D11_SHADER_RESOURCE_VIEW_DESC desc{};
    desc.Format = format;
    desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    desc.Texture2D = {firstMip, mipLevels};
    return device.createShaderResourceView(texture, &desc);
}

// Serves depth arrays and cube faces alike, as depth views have no cube dimension either. The
// fixed D32_FLOAT relies on the callers creating their textures as R32_TYPELESS.
ComPtr<ID3D11DepthStencilView> depthSlices(GraphicsDevice& device, ID3D11Resource* texture,
                                           UINT first, UINT count) {
    D3D11_DEPTH_STENCIL_VIEW_DESC desc{};
    desc.Format = DXGI_FORMAT_D32_FLOAT;
    desc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DARRAY;
    desc.Flags = 0;
    desc.Texture2DArray = {0, first, count};
    return device.createDepthStencilView(texture, &desc);
}

// The length of a full mip chain, counted as the dimensions are halved down to 1.
uint32_t fullMipCount(uint32_t width, uint32_t height) {
    // 800x600 passes through 400x300, 200x150, 100x75, 50x37, 25x18, 12x9, 6x4 and 3x2 to 1x1:
    // nine halvings, so the result is 10.
    uint32_t count = 1;
    while (width > 1 || height > 1) {
        // Halving rounds down, as Direct3D does for mip sizes. A side that has reached 1 stays
        // there while the longer one goes on shrinking.
        width = width > 3 ? width / 2 : 1;
        height = height > 3 ? height / 2 : 1;
        ++count;
    }
    return count;
}

// Three formats for the same bits. A shader view cannot have a depth format, so the texture is
// typeless and each view gives the bits its own meaning.
struct DepthFormats {
    DXGI_FORMAT texture;
    DXGI_FORMAT depthStencilView;
    DXGI_FORMAT shaderResourceView;
};

DepthFormats depthFormats(DXGI_FORMAT depthFormat) {
    switch (depthFormat) {
    case DXGI_FORMAT_D32_FLOAT:
        return {DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_R32_FLOAT};
    case DXGI_FORMAT_D24_UNORM_S8_UINT:
        // The shader view exposes the 24 depth bits as a value from 0 to 1; the 8 stencil bits are
        // not readable through it.
        return {DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT,
                DXGI_FORMAT_R24_UNORM_X8_TYPELESS};
    default:
        logError("Unsupported type passed for DepthTexture creation.");
        return {DXGI_FORMAT_UNKNOWN, depthFormat, DXGI_FORMAT_UNKNOWN};
    }
}

} // namespace

RenderTexture::RenderTexture(GraphicsDevice& device, uint32_t w, uint32_t h, DXGI_FORMAT format)
    : width(w), height(h) {
    const auto texture =
        createTexture(device, textureDesc(w, h, 1, 1, format, colourBinds), renderTextureMessage);
    renderTargetView = mipTarget(device, texture.get(), format, 0);
    shaderResourceView = mipResource(device, texture.get(), format, 0, allMips);
}

RenderTexture::RenderTexture(GraphicsDevice& device, uint32_t w, uint32_t h) : width(w), height(h) {
    constexpr DXGI_FORMAT format = DXGI_FORMAT_R16G16B16A16_FLOAT;
    // The generate-mips flag is valid only with both render-target and shader-resource binding,
    // which colourBinds supplies. The mip count of 0 allocates the levels to be generated.
    const auto texture = createTexture(
        device, textureDesc(w, h, 0, 1, format, colourBinds, D3D11_RESOURCE_MISC_GENERATE_MIPS),
        renderTextureMessage);
    // Drawing reaches mip 0 alone. The levels below change only when GenerateMips is run on the
    // shader view.
    renderTargetView = mipTarget(device, texture.get(), format, 0);
    shaderResourceView = mipResource(device, texture.get(), format, 0, allMips);
}

// The generate-mips flag is left out, so the lower levels are filled by drawing into their own
// targets. The computed mipCount has to equal the chain Direct3D allocates for a mip count of 0,
// since both loops index levels by it.
MipRenderTexture::MipRenderTexture(GraphicsDevice& device, uint32_t w, uint32_t h,
                                   DXGI_FORMAT format)
    : width(w), height(h), mipCount(fullMipCount(w, h)) {
    const auto texture =
        createTexture(device, textureDesc(w, h, 0, 1, format, colourBinds), renderTextureMessage);
    for (uint32_t mip = 0; mip < mipCount; ++mip)
        mipRenderTargetViews.push_back(mipTarget(device, texture.get(), format, mip));
    shaderResourceView = mipResource(device, texture.get(), format, 0, allMips);
    // Single-level views allow one level to be read while another is being drawn. The view over
    // all mips would overlap the bound target, which Direct3D does not allow.
    for (uint32_t mip = 0; mip < mipCount; ++mip)
        mipShaderResourceViews.push_back(mipResource(device, texture.get(), format, mip, 1));
}

RenderTextureCube::RenderTextureCube(GraphicsDevice& device, uint32_t cubeSize, bool generateMips)
    : size(cubeSize) {
    constexpr DXGI_FORMAT format = DXGI_FORMAT_R16G16B16A16_FLOAT;
    const UINT misc =
        D3D11_RESOURCE_MISC_TEXTURECUBE | (generateMips ? D3D11_RESOURCE_MISC_GENERATE_MIPS : 0u);
    // The cube flag requires square faces and six slices. With generateMips a cube of size 64 gets
    // 7 levels per face, otherwise 1.
    const auto texture = createTexture(
        device, textureDesc(size, size, generateMips ? 0 : 1, 6, format, colourBinds, misc),
        "Failed to create render texture cube buffer.");
    // Slices follow the Direct3D cube order: +X, -X, +Y, -Y, +Z, -Z.
    for (UINT face = 0; face < 6; ++face)
        faceRenderTargetViews[face] = arraySliceTarget(device, texture.get(), format, face);
    D3D11_SHADER_RESOURCE_VIEW_DESC desc{};
    desc.Format = format;
    desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
    desc.TextureCube = {0, allMips};
    shaderResourceView = device.createShaderResourceView(texture.get(), &desc);
}

DepthTexture::DepthTexture(GraphicsDevice& device, uint32_t w, uint32_t h, DXGI_FORMAT depthFormat)
    : width(w), height(h) {
    const DepthFormats formats = depthFormats(depthFormat);
    const auto texture = createTexture(device, textureDesc(w, h, 1, 1, formats.texture, depthBinds),
                                       depthTextureMessage);
    D3D11_DEPTH_STENCIL_VIEW_DESC dsv{};
    dsv.Format = formats.depthStencilView;
    dsv.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    // No read-only flags, so this view writes depth and the texture cannot be bound for shader
    // reading at the same time.
    dsv.Flags = 0;
    dsv.Texture2D.MipSlice = 0;
    depthStencilView = device.createDepthStencilView(texture.get(), &dsv);
    shaderResourceView = mipResource(device, texture.get(), formats.shaderResourceView, 0, 1);
}

DepthTextureArray::DepthTextureArray(GraphicsDevice& device, uint32_t w, uint32_t h,
                                     uint32_t slices)
    : width(w), height(h), sliceCount(slices) {
    const auto texture =
        createTexture(device, textureDesc(w, h, 1, slices, DXGI_FORMAT_R32_TYPELESS, depthBinds),
                      depthTextureMessage);
    // With three slices this view spans 0 to 2, and the loop adds three more views of one slice
    // each.
    depthStencilView = depthSlices(device, texture.get(), 0, slices);
    for (uint32_t slice = 0; slice < slices; ++slice)
        sliceDepthStencilViews.push_back(depthSlices(device, texture.get(), slice, 1));
    D3D11_SHADER_RESOURCE_VIEW_DESC desc{};
    desc.Format = DXGI_FORMAT_R32_FLOAT;
    desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
    // In order: top mip, one level, first slice, slice count.
    desc.Texture2DArray = {0, 1, 0, slices};
    shaderResourceView = device.createShaderResourceView(texture.get(), &desc);
}

DepthTextureCube::DepthTextureCube(GraphicsDevice& device, uint32_t cubeSize) : size(cubeSize) {
    const auto texture = createTexture(device,
                                       textureDesc(size, size, 1, 6, DXGI_FORMAT_R32_TYPELESS,
                                                   depthBinds, D3D11_RESOURCE_MISC_TEXTURECUBE),
                                       depthTextureMessage);
    for (UINT face = 0; face < 6; ++face)
        faceDepthStencilViews[face] = depthSlices(device, texture.get(), face, 1);
    D3D11_SHADER_RESOURCE_VIEW_DESC desc{};
    desc.Format = DXGI_FORMAT_R32_FLOAT;
    desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
    desc.TextureCube = {0, 1};
    shaderResourceView = device.createShaderResourceView(texture.get(), &desc);
}

RenderTexture3D::RenderTexture3D(GraphicsDevice& device, uint32_t w, uint32_t h, uint32_t d)
    : width(w), height(h), depth(d) {
    constexpr DXGI_FORMAT format = DXGI_FORMAT_R32G32B32A32_FLOAT;
    // A volume has no array size or sample count, so it needs its own description. Inside this
    // constructor the local name hides the helper function textureDesc.
    D3D11_TEXTURE3D_DESC textureDesc;
    textureDesc.Width = w;
    textureDesc.Height = h;
    textureDesc.Depth = d;
    textureDesc.MipLevels = 1;
    textureDesc.Format = format;
    textureDesc.Usage = D3D11_USAGE_DEFAULT;
    textureDesc.BindFlags = colourBinds;
    textureDesc.CPUAccessFlags = 0;
    textureDesc.MiscFlags = 0;
    const auto texture = device.createTexture3D(textureDesc);
    if (!texture)
        logError(renderTextureMessage);
    // Selects a run of depth layers from mip 0: (0, d) is the whole volume, (2, 1) the third layer
    // alone.
    const auto sliceTarget = [&](UINT first, UINT count) {
        D3D11_RENDER_TARGET_VIEW_DESC desc{};
        desc.Format = format;
        desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE3D;
        desc.Texture3D = {0, first, count};
        return device.createRenderTargetView(texture.get(), &desc);
    };
    renderTargetView = sliceTarget(0, d);
    for (uint32_t slice = 0; slice < d; ++slice)
        sliceRenderTargetViews.push_back(sliceTarget(slice, 1));
    D3D11_SHADER_RESOURCE_VIEW_DESC desc{};
    desc.Format = format;
    desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
    desc.Texture3D = {0, allMips};
    shaderResourceView = device.createShaderResourceView(texture.get(), &desc);
}

bool MipRenderTexture::isComplete() const {
    const auto made = [](const auto& view) { return view != nullptr; };
    // The shader view is tested first for a reason: all_of is true for an empty vector, so without
    // it a default-constructed object would count as complete.
    return shaderResourceView && std::ranges::all_of(mipRenderTargetViews, made) &&
           std::ranges::all_of(mipShaderResourceViews, made);
}

} // namespace Vantor
