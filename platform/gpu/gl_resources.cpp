// Buffers, textures and their views: validation of the descriptions the way the original
// interface validates them, and their OpenGL storage.

#include "platform/gpu/gl_immediate_context.h"
#include "platform/gpu/gl_objects.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Vantor::Platform::Gpu {
namespace {

constexpr UINT allMips = static_cast<UINT>(-1);

UINT fullMipChain(UINT width, UINT height, UINT depth = 1) {
    return static_cast<UINT>(std::bit_width(std::max({width, height, depth})));
}

// What any member of a format's family may be bound as.
uint32_t familyCaps(const FormatInfo& format) {
    uint32_t caps = 0;
    for (UINT value = 1; value < 128; ++value) {
        const FormatInfo* member = formatInfo(static_cast<DXGI_FORMAT>(value));
        if (member && member->family == format.family)
            caps |= member->caps;
    }
    return caps;
}

HRESULT validateUsage(D3D11_USAGE usage, UINT cpuAccess, UINT bindFlags, bool hasData) {
    switch (usage) {
    case D3D11_USAGE_DEFAULT:
        return cpuAccess == 0 ? S_OK : E_INVALIDARG;
    case D3D11_USAGE_IMMUTABLE:
        return cpuAccess == 0 && hasData ? S_OK : E_INVALIDARG;
    case D3D11_USAGE_DYNAMIC:
        return cpuAccess == D3D11_CPU_ACCESS_WRITE ? S_OK : E_INVALIDARG;
    case D3D11_USAGE_STAGING:
        return bindFlags == 0 && cpuAccess != 0 ? S_OK : E_INVALIDARG;
    }
    return E_INVALIDARG;
}

HRESULT validateBuffer(const D3D11_BUFFER_DESC& desc, const D3D11_SUBRESOURCE_DATA* data) {
    constexpr UINT knownBinds = D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_INDEX_BUFFER |
                                D3D11_BIND_CONSTANT_BUFFER | D3D11_BIND_SHADER_RESOURCE;
    if (desc.ByteWidth == 0 || (desc.BindFlags & ~knownBinds) != 0)
        return E_INVALIDARG;
    if (data && !data->pSysMem)
        return E_INVALIDARG;
    if (desc.BindFlags & D3D11_BIND_CONSTANT_BUFFER) {
        const bool alone = desc.BindFlags == D3D11_BIND_CONSTANT_BUFFER;
        const bool sized = desc.ByteWidth % 16 == 0 &&
                           desc.ByteWidth <= D3D11_REQ_CONSTANT_BUFFER_ELEMENT_COUNT * 16;
        if (!alone || !sized)
            return E_INVALIDARG;
    }
    if (desc.Usage == D3D11_USAGE_DYNAMIC && (desc.BindFlags & D3D11_BIND_SHADER_RESOURCE))
        return E_INVALIDARG;
    return validateUsage(desc.Usage, desc.CPUAccessFlags, desc.BindFlags, data != nullptr);
}

struct TextureRequest {
    const FormatInfo* format = nullptr;
    UINT width = 0, height = 0, depth = 1, mipLevels = 0, arraySize = 1;
    UINT bindFlags = 0, cpuAccess = 0, miscFlags = 0;
    D3D11_USAGE usage = D3D11_USAGE_DEFAULT;
    bool threeD = false;
};

HRESULT validateBindFlags(const TextureRequest& request) {
    constexpr UINT textureBinds =
        D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL;
    const FormatInfo& format = *request.format;
    const UINT binds = request.bindFlags;
    if ((binds & ~textureBinds) != 0)
        return E_INVALIDARG;
    const uint32_t caps = format.has(CapTypeless) ? familyCaps(format) : format.caps;
    const bool renderTarget = (binds & D3D11_BIND_RENDER_TARGET) != 0;
    const bool depth = (binds & D3D11_BIND_DEPTH_STENCIL) != 0;
    const bool shaderResource = (binds & D3D11_BIND_SHADER_RESOURCE) != 0;
    if (renderTarget && (depth || !(caps & CapRenderTarget)))
        return E_INVALIDARG;
    if (depth && (!(caps & CapDepth) || request.threeD))
        return E_INVALIDARG;
    // A typed depth format cannot be read; the texture must be typeless to be.
    if (shaderResource && (format.has(CapDepth) || !(caps & CapSample)))
        return E_INVALIDARG;
    if (format.has(CapDepth) && !depth)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT validateMiscFlags(const TextureRequest& request) {
    constexpr UINT knownMisc = D3D11_RESOURCE_MISC_GENERATE_MIPS | D3D11_RESOURCE_MISC_SHARED |
                               D3D11_RESOURCE_MISC_TEXTURECUBE;
    const UINT misc = request.miscFlags;
    if ((misc & ~knownMisc) != 0)
        return E_INVALIDARG;
    if (misc & D3D11_RESOURCE_MISC_GENERATE_MIPS) {
        constexpr UINT needed = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        if ((request.bindFlags & needed) != needed)
            return E_INVALIDARG;
    }
    if (misc & D3D11_RESOURCE_MISC_TEXTURECUBE) {
        if (request.threeD || request.arraySize % 6 != 0 || request.width != request.height)
            return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT validateTexture(TextureRequest& request, bool hasData) {
    const FormatInfo* format = request.format;
    if (!format || !format->has(CapTexture))
        return E_INVALIDARG;
    const UINT sizeLimit = request.threeD ? D3D11_REQ_TEXTURE3D_U_V_OR_W_DIMENSION
                                          : D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION;
    const auto inRange = [](UINT value, UINT limit) { return value >= 1 && value <= limit; };
    if (!inRange(request.width, sizeLimit) || !inRange(request.height, sizeLimit) ||
        !inRange(request.depth, sizeLimit) ||
        !inRange(request.arraySize, D3D11_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION))
        return E_INVALIDARG;
    const UINT fullChain =
        fullMipChain(request.width, request.height, request.threeD ? request.depth : 1);
    if (request.mipLevels == 0)
        request.mipLevels = fullChain;
    if (request.mipLevels > fullChain)
        return E_INVALIDARG;
    if (FAILED(validateUsage(request.usage, request.cpuAccess, request.bindFlags, hasData)))
        return E_INVALIDARG;
    // Mapped writes into textures are not offered; textures take their contents at creation.
    if (request.usage == D3D11_USAGE_DYNAMIC)
        return E_INVALIDARG;
    if (request.usage == D3D11_USAGE_IMMUTABLE && request.bindFlags != D3D11_BIND_SHADER_RESOURCE)
        return E_INVALIDARG;
    if (FAILED(validateBindFlags(request)) || FAILED(validateMiscFlags(request)))
        return E_INVALIDARG;
    return S_OK;
}

GLenum textureTarget(const TextureRequest& request) {
    if (request.threeD)
        return GL_TEXTURE_3D;
    if (request.miscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE)
        return request.arraySize == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_CUBE_MAP_ARRAY;
    return request.arraySize > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
}

void fillStorage(TextureStorage& storage, const TextureRequest& request) {
    storage.format = request.format;
    storage.target = textureTarget(request);
    storage.internalFormat =
        storageFormat(*request.format, (request.bindFlags & D3D11_BIND_DEPTH_STENCIL) != 0);
    storage.width = request.width;
    storage.height = request.height;
    storage.depth = request.depth;
    storage.mipLevels = request.mipLevels;
    storage.arraySize = request.arraySize;
    storage.usage = request.usage;
    storage.bindFlags = request.bindFlags;
    storage.cpuAccessFlags = request.cpuAccess;
    storage.miscFlags = request.miscFlags;
}

size_t subresourceBytes(const TextureStorage& storage, UINT mip) {
    return static_cast<size_t>(
               storage.format->imageSize(storage.mipWidth(mip), storage.mipHeight(mip))) *
           storage.mipDepth(mip);
}

void allocateStaging(TextureStorage& storage) {
    size_t total = 0;
    for (UINT layer = 0; layer < storage.arraySize; ++layer) {
        for (UINT mip = 0; mip < storage.mipLevels; ++mip) {
            storage.stagingOffsets.push_back(total);
            total += subresourceBytes(storage, mip);
        }
    }
    storage.staging.assign(total, 0);
}

// Copies rows given with any pitch into tightly packed rows.
std::vector<uint8_t> packRows(const uint8_t* source, UINT rowBytes, UINT rows, UINT slices,
                              UINT rowPitch, UINT slicePitch) {
    std::vector<uint8_t> packed(static_cast<size_t>(rowBytes) * rows * slices);
    for (UINT slice = 0; slice < slices; ++slice) {
        for (UINT row = 0; row < rows; ++row) {
            std::memcpy(&packed[(static_cast<size_t>(slice) * rows + row) * rowBytes],
                        source + static_cast<size_t>(slice) * slicePitch +
                            static_cast<size_t>(row) * rowPitch,
                        rowBytes);
        }
    }
    return packed;
}

} // namespace

void uploadSubresource(TextureStorage& storage, UINT mip, UINT layer, const void* data,
                       UINT rowPitch, UINT slicePitch) {
    const FormatInfo& format = *storage.format;
    const UINT width = storage.mipWidth(mip), height = storage.mipHeight(mip);
    const UINT depth = storage.mipDepth(mip);
    const UINT rowBytes = format.rowPitch(width);
    const UINT rows = format.has(CapCompressed) ? std::max(1u, (height + 3) / 4) : height;
    const UINT pitch = rowPitch ? rowPitch : rowBytes;
    const UINT slice = slicePitch ? slicePitch : pitch * rows;
    const std::vector<uint8_t> packed =
        packRows(static_cast<const uint8_t*>(data), rowBytes, rows, depth, pitch, slice);
    if (storage.isStaging()) {
        const size_t offset = storage.stagingOffsets[mip + layer * storage.mipLevels];
        std::memcpy(storage.staging.data() + offset, packed.data(), packed.size());
        return;
    }
    const auto bytes = static_cast<GLsizei>(packed.size());
    const bool layered = storage.target != GL_TEXTURE_2D;
    const GLint zOffset = storage.target == GL_TEXTURE_3D ? 0 : static_cast<GLint>(layer);
    const GLsizei zCount = storage.target == GL_TEXTURE_3D ? static_cast<GLsizei>(depth) : 1;
    if (format.has(CapCompressed)) {
        if (layered)
            glCompressedTextureSubImage3D(storage.name, mip, 0, 0, zOffset, width, height, zCount,
                                          storage.internalFormat, bytes, packed.data());
        else
            glCompressedTextureSubImage2D(storage.name, mip, 0, 0, width, height,
                                          storage.internalFormat, bytes, packed.data());
        return;
    }
    if (layered)
        glTextureSubImage3D(storage.name, mip, 0, 0, zOffset, width, height, zCount,
                            format.pixelFormat, format.pixelType, packed.data());
    else
        glTextureSubImage2D(storage.name, mip, 0, 0, width, height, format.pixelFormat,
                            format.pixelType, packed.data());
}

namespace {

bool allocateTexture(TextureStorage& storage) {
    if (storage.isStaging()) {
        allocateStaging(storage);
        return true;
    }
    glCreateTextures(storage.target, 1, &storage.name);
    const auto levels = static_cast<GLsizei>(storage.mipLevels);
    const auto w = static_cast<GLsizei>(storage.width), h = static_cast<GLsizei>(storage.height);
    switch (storage.target) {
    case GL_TEXTURE_2D:
    case GL_TEXTURE_CUBE_MAP:
        glTextureStorage2D(storage.name, levels, storage.internalFormat, w, h);
        break;
    case GL_TEXTURE_3D:
        glTextureStorage3D(storage.name, levels, storage.internalFormat, w, h,
                           static_cast<GLsizei>(storage.depth));
        break;
    default:
        glTextureStorage3D(storage.name, levels, storage.internalFormat, w, h,
                           static_cast<GLsizei>(storage.arraySize));
        break;
    }
    if (storage.format->has(CapNoAlpha))
        glTextureParameteri(storage.name, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    return glGetError() == GL_NO_ERROR;
}

void uploadInitialData(TextureStorage& storage, const D3D11_SUBRESOURCE_DATA* data) {
    if (!data)
        return;
    for (UINT layer = 0; layer < storage.arraySize; ++layer) {
        for (UINT mip = 0; mip < storage.mipLevels; ++mip) {
            const D3D11_SUBRESOURCE_DATA& entry = data[mip + layer * storage.mipLevels];
            if (entry.pSysMem)
                uploadSubresource(storage, mip, layer, entry.pSysMem, entry.SysMemPitch,
                                  entry.SysMemSlicePitch);
        }
    }
}

} // namespace

DeviceObject::DeviceObject(Device& device) : shareGroup(device.shareGroup()) {}

void DeviceObject::giveDevice(ID3D11Device** result) const {
    std::lock_guard lock(shareGroup->deviceMutex);
    auto* device = static_cast<Device*>(shareGroup->device);
    if (device)
        device->AddRef();
    *result = device;
}

Buffer::Buffer(Device& device, const D3D11_BUFFER_DESC& description)
    : DeviceObject(device), desc(description) {}

Buffer::~Buffer() {
    if (name == 0)
        return;
    GlScope scope(group());
    if (scope.ok())
        glDeleteBuffers(1, &name);
}

Texture2D::Texture2D(Device& device, const D3D11_TEXTURE2D_DESC& description)
    : DeviceObject(device), desc(description) {}

Texture2D::~Texture2D() {
    if (storage.name == 0)
        return;
    GlScope scope(group());
    if (scope.ok())
        glDeleteTextures(1, &storage.name);
}

Texture3D::Texture3D(Device& device, const D3D11_TEXTURE3D_DESC& description)
    : DeviceObject(device), desc(description) {}

Texture3D::~Texture3D() {
    if (storage.name == 0)
        return;
    GlScope scope(group());
    if (scope.ok())
        glDeleteTextures(1, &storage.name);
}

D3D11_RESOURCE_DIMENSION dimensionOf(ID3D11Resource* resource) {
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    if (resource)
        resource->GetType(&dimension);
    return dimension;
}

TextureStorage* textureStorage(ID3D11Resource* resource) {
    switch (dimensionOf(resource)) {
    case D3D11_RESOURCE_DIMENSION_TEXTURE2D:
        return &static_cast<Texture2D*>(resource)->storage;
    case D3D11_RESOURCE_DIMENSION_TEXTURE3D:
        return &static_cast<Texture3D*>(resource)->storage;
    default:
        return nullptr;
    }
}

Buffer* asBuffer(ID3D11Resource* resource) {
    return dimensionOf(resource) == D3D11_RESOURCE_DIMENSION_BUFFER ? static_cast<Buffer*>(resource)
                                                                    : nullptr;
}

HRESULT Device::CreateBuffer(const D3D11_BUFFER_DESC* desc,
                             const D3D11_SUBRESOURCE_DATA* initialData, ID3D11Buffer** buffer) {
    if (!desc || FAILED(validateBuffer(*desc, initialData)))
        return E_INVALIDARG;
    if (!buffer)
        return S_FALSE;
    GlScope scope(*group, GlScope::Create);
    if (!scope.ok())
        return E_FAIL;
    ComPtr<Buffer> created = ComPtr<Buffer>::attach(new Buffer(*this, *desc));
    const void* data = initialData ? initialData->pSysMem : nullptr;
    if (desc->Usage == D3D11_USAGE_STAGING) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        created->cpuCopy.assign(desc->ByteWidth, 0);
        if (bytes)
            std::copy(bytes, bytes + desc->ByteWidth, created->cpuCopy.begin());
    } else {
        glCreateBuffers(1, &created->name);
        if (desc->Usage == D3D11_USAGE_DYNAMIC) {
            created->cpuCopy.assign(desc->ByteWidth, 0);
            glNamedBufferData(created->name, desc->ByteWidth, data, GL_STREAM_DRAW);
        } else {
            const GLbitfield flags =
                desc->Usage == D3D11_USAGE_DEFAULT ? GL_DYNAMIC_STORAGE_BIT : 0;
            glNamedBufferStorage(created->name, desc->ByteWidth, data, flags);
        }
        if (glGetError() != GL_NO_ERROR)
            return E_OUTOFMEMORY;
    }
    *buffer = created.detach();
    return S_OK;
}

namespace {

// The fields both texture descriptions share.
template <class Description> TextureRequest requestFor(const Description& desc) {
    TextureRequest request;
    request.format = formatInfo(desc.Format);
    request.width = desc.Width;
    request.height = desc.Height;
    request.mipLevels = desc.MipLevels;
    request.bindFlags = desc.BindFlags;
    request.cpuAccess = desc.CPUAccessFlags;
    request.miscFlags = desc.MiscFlags;
    request.usage = desc.Usage;
    return request;
}

template <class Texture, class Description, class Interface>
HRESULT createTexture(Device& device, const Description& desc, TextureRequest& request,
                      const D3D11_SUBRESOURCE_DATA* initialData, Interface** texture) {
    if (FAILED(validateTexture(request, initialData != nullptr)))
        return E_INVALIDARG;
    if (!texture)
        return S_FALSE;
    GlScope scope(*device.shareGroup(), GlScope::Create);
    if (!scope.ok())
        return E_FAIL;
    Description finalDesc = desc;
    finalDesc.MipLevels = request.mipLevels; // 0 asks for the full chain
    auto created = ComPtr<Texture>::attach(new Texture(device, finalDesc));
    fillStorage(created->storage, request);
    if (!allocateTexture(created->storage))
        return E_OUTOFMEMORY;
    uploadInitialData(created->storage, initialData);
    *texture = created.detach();
    return S_OK;
}

} // namespace

HRESULT Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc,
                                const D3D11_SUBRESOURCE_DATA* initialData,
                                ID3D11Texture2D** texture) {
    if (!desc || desc->SampleDesc.Count != 1 || desc->SampleDesc.Quality != 0)
        return E_INVALIDARG;
    TextureRequest request = requestFor(*desc);
    request.arraySize = desc->ArraySize;
    return createTexture<Texture2D>(*this, *desc, request, initialData, texture);
}

HRESULT Device::CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc,
                                const D3D11_SUBRESOURCE_DATA* initialData,
                                ID3D11Texture3D** texture) {
    if (!desc)
        return E_INVALIDARG;
    TextureRequest request = requestFor(*desc);
    request.threeD = true;
    request.depth = desc->Depth;
    return createTexture<Texture3D>(*this, *desc, request, initialData, texture);
}

// ---------------------------------------------------------------------------------------------
// Views

namespace {

// A range of one mip (or of mips) and of layers within a texture.
struct ViewRange {
    UINT firstMip = 0, mipCount = 1;
    UINT firstLayer = 0, layerCount = 1;
    GLenum target = GL_TEXTURE_2D;
};

bool rangeFits(UINT first, UINT count, UINT total) {
    return count >= 1 && first < total && count <= total - first;
}

HRESULT checkViewFormat(const TextureStorage& storage, DXGI_FORMAT viewFormat, uint32_t needed,
                        const FormatInfo*& format) {
    format = formatInfo(viewFormat);
    if (!format || format->has(CapTypeless) || !(format->caps & needed))
        return E_INVALIDARG;
    if (!formatsCompatible(*storage.format, *format))
        return E_INVALIDARG;
    return S_OK;
}

// The format a view reads or writes in OpenGL: depth views keep the depth storage format.
GLenum viewInternalFormat(const TextureStorage& storage, const FormatInfo& format) {
    if (storage.bindsDepth())
        return storage.internalFormat;
    return format.internalFormat;
}

GLuint makeTextureView(const TextureStorage& storage, const ViewRange& range,
                       GLenum internalFormat) {
    GLuint view = 0;
    glGenTextures(1, &view);
    glTextureView(view, range.target, storage.name, internalFormat, range.firstMip, range.mipCount,
                  range.firstLayer, range.layerCount);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &view);
        return 0;
    }
    if (storage.format->has(CapNoAlpha))
        glTextureParameteri(view, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    return view;
}

// Fills an attachment for a single mip and a layer range, making a texture view when the
// format differs or the range is neither one layer nor all of them.
HRESULT attachTarget(const TextureStorage& storage, const ViewRange& range, GLenum internalFormat,
                     Attachment& attachment, GLuint& ownedView) {
    const bool sameFormat = internalFormat == storage.internalFormat;
    const bool allLayers = range.firstLayer == 0 && range.layerCount == storage.layerCount();
    const bool plain2D = storage.target == GL_TEXTURE_2D;
    if (sameFormat && (range.layerCount == 1 || allLayers)) {
        attachment.texture = storage.name;
        attachment.level = static_cast<GLint>(range.firstMip);
        attachment.layer =
            (plain2D || (allLayers && range.layerCount > 1)) ? -1 : GLint(range.firstLayer);
        return S_OK;
    }
    if (storage.target == GL_TEXTURE_3D)
        return E_INVALIDARG; // views of 3D textures cannot narrow their depth slices
    ViewRange viewRange = range;
    viewRange.target = range.layerCount == 1 ? GL_TEXTURE_2D : GL_TEXTURE_2D_ARRAY;
    ownedView = makeTextureView(storage, viewRange, internalFormat);
    if (ownedView == 0)
        return E_INVALIDARG;
    attachment = {ownedView, 0, -1};
    return S_OK;
}

D3D11_RENDER_TARGET_VIEW_DESC defaultRenderTargetDesc(const TextureStorage& storage,
                                                      DXGI_FORMAT format) {
    D3D11_RENDER_TARGET_VIEW_DESC desc{};
    desc.Format = format;
    if (storage.target == GL_TEXTURE_3D) {
        desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE3D;
        desc.Texture3D = {0, 0, storage.depth};
    } else if (storage.arraySize > 1) {
        desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
        desc.Texture2DArray = {0, 0, storage.arraySize};
    } else {
        desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
        desc.Texture2D = {0};
    }
    return desc;
}

HRESULT renderTargetRange(const TextureStorage& storage, D3D11_RENDER_TARGET_VIEW_DESC& desc,
                          ViewRange& range) {
    const bool threeD = storage.target == GL_TEXTURE_3D;
    switch (desc.ViewDimension) {
    case D3D11_RTV_DIMENSION_TEXTURE2D:
        if (threeD)
            return E_INVALIDARG;
        range = {desc.Texture2D.MipSlice, 1, 0, 1};
        break;
    case D3D11_RTV_DIMENSION_TEXTURE2DARRAY:
        if (threeD)
            return E_INVALIDARG;
        range = {desc.Texture2DArray.MipSlice, 1, desc.Texture2DArray.FirstArraySlice,
                 desc.Texture2DArray.ArraySize};
        break;
    case D3D11_RTV_DIMENSION_TEXTURE3D: {
        if (!threeD || desc.Texture3D.MipSlice >= storage.mipLevels)
            return E_INVALIDARG;
        const UINT depth = storage.mipDepth(desc.Texture3D.MipSlice);
        UINT& size = desc.Texture3D.WSize;
        if (size == static_cast<UINT>(-1) && desc.Texture3D.FirstWSlice < depth)
            size = depth - desc.Texture3D.FirstWSlice;
        range = {desc.Texture3D.MipSlice, 1, desc.Texture3D.FirstWSlice, size};
        return rangeFits(range.firstLayer, range.layerCount, depth) ? S_OK : E_INVALIDARG;
    }
    default:
        return E_INVALIDARG;
    }
    return range.firstMip < storage.mipLevels &&
                   rangeFits(range.firstLayer, range.layerCount, storage.arraySize)
               ? S_OK
               : E_INVALIDARG;
}

D3D11_DEPTH_STENCIL_VIEW_DESC defaultDepthStencilDesc(const TextureStorage& storage,
                                                      DXGI_FORMAT format) {
    D3D11_DEPTH_STENCIL_VIEW_DESC desc{};
    desc.Format = format;
    if (storage.arraySize > 1) {
        desc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DARRAY;
        desc.Texture2DArray = {0, 0, storage.arraySize};
    } else {
        desc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
        desc.Texture2D = {0};
    }
    return desc;
}

HRESULT depthStencilRange(const TextureStorage& storage, const D3D11_DEPTH_STENCIL_VIEW_DESC& desc,
                          ViewRange& range) {
    switch (desc.ViewDimension) {
    case D3D11_DSV_DIMENSION_TEXTURE2D:
        range = {desc.Texture2D.MipSlice, 1, 0, 1};
        break;
    case D3D11_DSV_DIMENSION_TEXTURE2DARRAY:
        range = {desc.Texture2DArray.MipSlice, 1, desc.Texture2DArray.FirstArraySlice,
                 desc.Texture2DArray.ArraySize};
        break;
    default:
        return E_INVALIDARG;
    }
    return range.firstMip < storage.mipLevels &&
                   rangeFits(range.firstLayer, range.layerCount, storage.arraySize)
               ? S_OK
               : E_INVALIDARG;
}

D3D11_SHADER_RESOURCE_VIEW_DESC defaultShaderResourceDesc(const TextureStorage& storage,
                                                          DXGI_FORMAT format) {
    D3D11_SHADER_RESOURCE_VIEW_DESC desc{};
    desc.Format = format;
    if (storage.target == GL_TEXTURE_3D) {
        desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
        desc.Texture3D = {0, storage.mipLevels};
    } else if (storage.target == GL_TEXTURE_CUBE_MAP) {
        desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
        desc.TextureCube = {0, storage.mipLevels};
    } else if (storage.target == GL_TEXTURE_CUBE_MAP_ARRAY) {
        desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBEARRAY;
        desc.TextureCubeArray = {0, storage.mipLevels, 0, storage.arraySize / 6};
    } else if (storage.arraySize > 1) {
        desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
        desc.Texture2DArray = {0, storage.mipLevels, 0, storage.arraySize};
    } else {
        desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        desc.Texture2D = {0, storage.mipLevels};
    }
    return desc;
}

void resolveMipCount(UINT first, UINT& count, UINT total) {
    if (count == allMips && first < total)
        count = total - first;
}

HRESULT shaderResourceRange(const TextureStorage& storage, D3D11_SHADER_RESOURCE_VIEW_DESC& desc,
                            ViewRange& range) {
    const bool threeD = storage.target == GL_TEXTURE_3D;
    const bool cube = (storage.miscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) != 0;
    const UINT mips = storage.mipLevels;
    switch (desc.ViewDimension) {
    case D3D11_SRV_DIMENSION_TEXTURE2D: {
        auto& v = desc.Texture2D;
        resolveMipCount(v.MostDetailedMip, v.MipLevels, mips);
        range = {v.MostDetailedMip, v.MipLevels, 0, 1, GL_TEXTURE_2D};
        if (threeD)
            return E_INVALIDARG;
        break;
    }
    case D3D11_SRV_DIMENSION_TEXTURE2DARRAY: {
        auto& v = desc.Texture2DArray;
        resolveMipCount(v.MostDetailedMip, v.MipLevels, mips);
        range = {v.MostDetailedMip, v.MipLevels, v.FirstArraySlice, v.ArraySize,
                 GL_TEXTURE_2D_ARRAY};
        if (threeD)
            return E_INVALIDARG;
        break;
    }
    case D3D11_SRV_DIMENSION_TEXTURECUBE: {
        auto& v = desc.TextureCube;
        resolveMipCount(v.MostDetailedMip, v.MipLevels, mips);
        range = {v.MostDetailedMip, v.MipLevels, 0, 6, GL_TEXTURE_CUBE_MAP};
        if (!cube)
            return E_INVALIDARG;
        break;
    }
    case D3D11_SRV_DIMENSION_TEXTURECUBEARRAY: {
        auto& v = desc.TextureCubeArray;
        resolveMipCount(v.MostDetailedMip, v.MipLevels, mips);
        range = {v.MostDetailedMip, v.MipLevels, v.First2DArrayFace, v.NumCubes * 6,
                 GL_TEXTURE_CUBE_MAP_ARRAY};
        if (!cube)
            return E_INVALIDARG;
        break;
    }
    case D3D11_SRV_DIMENSION_TEXTURE3D: {
        auto& v = desc.Texture3D;
        resolveMipCount(v.MostDetailedMip, v.MipLevels, mips);
        range = {v.MostDetailedMip, v.MipLevels, 0, 1, GL_TEXTURE_3D};
        if (!threeD)
            return E_INVALIDARG;
        return rangeFits(range.firstMip, range.mipCount, mips) ? S_OK : E_INVALIDARG;
    }
    default:
        return E_INVALIDARG;
    }
    return rangeFits(range.firstMip, range.mipCount, mips) &&
                   rangeFits(range.firstLayer, range.layerCount, storage.arraySize)
               ? S_OK
               : E_INVALIDARG;
}

bool coversWholeTexture(const TextureStorage& storage, const ViewRange& range) {
    return range.target == storage.target && range.firstMip == 0 &&
           range.mipCount == storage.mipLevels && range.firstLayer == 0 &&
           (storage.target == GL_TEXTURE_3D || range.layerCount == storage.arraySize);
}

} // namespace

ViewBase::ViewBase(Device& device, ID3D11Resource* viewed)
    : DeviceObject(device), resource(ComPtr<ID3D11Resource>::share(viewed)) {}

ViewBase::~ViewBase() {
    if (ownedView == 0)
        return;
    GlScope scope(group());
    if (scope.ok())
        glDeleteTextures(1, &ownedView);
}

void ViewBase::giveResource(ID3D11Resource** result) const {
    *result = ComPtr<ID3D11Resource>(resource).detach();
}

AttachableView::AttachableView(Device& device, ID3D11Resource* viewed)
    : ViewBase(device, viewed), serial(device.shareGroup()->nextSerial()) {}

AttachableView::~AttachableView() {
    group().viewDestroyed(serial);
}

HRESULT Device::CreateRenderTargetView(ID3D11Resource* resource,
                                       const D3D11_RENDER_TARGET_VIEW_DESC* viewDesc,
                                       ID3D11RenderTargetView** view) {
    TextureStorage* storage = textureStorage(resource);
    if (!storage || storage->isStaging() || !(storage->bindFlags & D3D11_BIND_RENDER_TARGET))
        return E_INVALIDARG;
    D3D11_RENDER_TARGET_VIEW_DESC desc =
        viewDesc ? *viewDesc : defaultRenderTargetDesc(*storage, storage->format->format);
    const FormatInfo* format = nullptr;
    ViewRange range;
    if (FAILED(checkViewFormat(*storage, desc.Format, CapRenderTarget, format)) ||
        FAILED(renderTargetRange(*storage, desc, range)))
        return E_INVALIDARG;
    if (!view)
        return S_FALSE;
    GlScope scope(*group, GlScope::Create);
    if (!scope.ok())
        return E_FAIL;
    auto created = ComPtr<RenderTargetView>::attach(new RenderTargetView(*this, resource, desc));
    created->format = format;
    if (FAILED(attachTarget(*storage, range, viewInternalFormat(*storage, *format),
                            created->attachment, created->ownedView)))
        return E_INVALIDARG;
    *view = created.detach();
    return S_OK;
}

HRESULT Device::CreateDepthStencilView(ID3D11Resource* resource,
                                       const D3D11_DEPTH_STENCIL_VIEW_DESC* viewDesc,
                                       ID3D11DepthStencilView** view) {
    TextureStorage* storage = textureStorage(resource);
    if (!storage || storage->isStaging() || !storage->bindsDepth())
        return E_INVALIDARG;
    D3D11_DEPTH_STENCIL_VIEW_DESC desc =
        viewDesc ? *viewDesc : defaultDepthStencilDesc(*storage, storage->format->format);
    const FormatInfo* format = nullptr;
    ViewRange range;
    if (FAILED(checkViewFormat(*storage, desc.Format, CapDepth, format)) ||
        FAILED(depthStencilRange(*storage, desc, range)))
        return E_INVALIDARG;
    if (!view)
        return S_FALSE;
    GlScope scope(*group, GlScope::Create);
    if (!scope.ok())
        return E_FAIL;
    auto created = ComPtr<DepthStencilView>::attach(new DepthStencilView(*this, resource, desc));
    created->format = format;
    created->hasStencil = format->has(CapStencil);
    if (FAILED(attachTarget(*storage, range, storage->internalFormat, created->attachment,
                            created->ownedView)))
        return E_INVALIDARG;
    *view = created.detach();
    return S_OK;
}

HRESULT Device::CreateShaderResourceView(ID3D11Resource* resource,
                                         const D3D11_SHADER_RESOURCE_VIEW_DESC* viewDesc,
                                         ID3D11ShaderResourceView** view) {
    TextureStorage* storage = textureStorage(resource);
    if (!storage || storage->isStaging() || !(storage->bindFlags & D3D11_BIND_SHADER_RESOURCE))
        return E_INVALIDARG;
    D3D11_SHADER_RESOURCE_VIEW_DESC desc =
        viewDesc ? *viewDesc : defaultShaderResourceDesc(*storage, storage->format->format);
    const FormatInfo* format = nullptr;
    ViewRange range;
    if (FAILED(checkViewFormat(*storage, desc.Format, CapSample, format)) ||
        FAILED(shaderResourceRange(*storage, desc, range)))
        return E_INVALIDARG;
    // A depth-stencil texture is read through its depth or its stencil view formats only.
    if (storage->bindsDepth() && !format->has(CapDepthView) && !format->has(CapStencilView))
        return E_INVALIDARG;
    if (!view)
        return S_FALSE;
    GlScope scope(*group, GlScope::Create);
    if (!scope.ok())
        return E_FAIL;
    auto created =
        ComPtr<ShaderResourceView>::attach(new ShaderResourceView(*this, resource, desc));
    created->storage = storage;
    created->target = range.target;
    created->integer = format->has(CapInteger);
    const GLenum internalFormat = viewInternalFormat(*storage, *format);
    const bool stencilView = format->has(CapStencilView);
    if (coversWholeTexture(*storage, range) && internalFormat == storage->internalFormat &&
        !stencilView) {
        created->bindName = storage->name;
    } else {
        created->ownedView = makeTextureView(*storage, range, internalFormat);
        if (created->ownedView == 0)
            return E_INVALIDARG;
        if (stencilView)
            glTextureParameteri(created->ownedView, GL_DEPTH_STENCIL_TEXTURE_MODE,
                                GL_STENCIL_INDEX);
        created->bindName = created->ownedView;
    }
    *view = created.detach();
    return S_OK;
}

} // namespace Vantor::Platform::Gpu
