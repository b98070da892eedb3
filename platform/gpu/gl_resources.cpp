// Buffers, textures and their views: validation of the descriptions the way the original
// interface validates them, and their OpenGL storage.

#include "platform/gpu/diagnostics.h"
#include "platform/gpu/gl_immediate_context.h"
#include "platform/gpu/gl_objects.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Vantor::Platform::Gpu {
namespace {

// Shader resource view descriptions use this value in MipLevels for "every mip from the first one
// on"; resolveMipCount replaces it with a real count before ranges are checked.
constexpr UINT allMips = static_cast<UINT>(-1);

// The bit width of the largest dimension equals the number of halvings down to 1, counting the
// full size itself. A 256 x 64 texture gives bit_width(256) = 9 levels, and 5 x 3 gives 3 (5, 2,
// 1). The depth matters for 3D textures only and stays 1 otherwise.
UINT fullMipChain(UINT width, UINT height, UINT depth = 1) {
    return static_cast<UINT>(std::bit_width(std::max({width, height, depth})));
}

// What any member of a format's family may be bound as.
uint32_t familyCaps(const FormatInfo& format) {
    // The result is a union, so it may hold capabilities that no single member has together: a
    // family with one depth member and one colour member reports both. Callers that need a
    // combination still have to exclude it themselves, as validateBindFlags does for render target
    // with depth stencil.
    uint32_t caps = 0;
    // Starts at 1 because 0 is DXGI_FORMAT_UNKNOWN. Numbers without an entry come back as null and
    // are skipped, so gaps in the range do no harm; a format numbered 128 or above would not be
    // seen by this loop.
    for (UINT value = 1; value < 128; ++value) {
        const FormatInfo* member = formatInfo(static_cast<DXGI_FORMAT>(value));
        if (member && member->family == format.family)
            caps |= member->caps;
    }
    return caps;
}

const char* usageName(D3D11_USAGE usage) {
    switch (usage) {
    case D3D11_USAGE_DEFAULT:
        return "default";
    case D3D11_USAGE_IMMUTABLE:
        return "immutable";
    case D3D11_USAGE_DYNAMIC:
        return "dynamic";
    case D3D11_USAGE_STAGING:
        return "staging";
    }
    return "unknown";
}

// Checks the CPU access flags against the usage, for buffers and textures alike. hasData matters
// for immutable alone, which can never be filled later, and bindFlags for staging alone, which the
// pipeline cannot bind. `object` is the name that opens the failure message.
HRESULT validateUsage(const char* object, D3D11_USAGE usage, UINT cpuAccess, UINT bindFlags,
                      bool hasData) {
    // The flags are printed in hexadecimal and std::dec switches back before the usage, so that
    // the enumerator's number reads as decimal.
    const auto invalid = [&](const char* rule) {
        return fail(E_INVALIDARG, object, ": CPUAccessFlags 0x", std::hex, cpuAccess, std::dec,
                    " with Usage ", usage, ", ", usageName(usage), " (", rule, ")");
    };
    switch (usage) {
    case D3D11_USAGE_DEFAULT:
        return cpuAccess == 0 ? S_OK : invalid("must be 0");
    case D3D11_USAGE_IMMUTABLE:
        if (cpuAccess != 0)
            return invalid("must be 0");
        return hasData ? S_OK
                       : fail(E_INVALIDARG, object, ": Usage immutable without initial data");
    case D3D11_USAGE_DYNAMIC:
        // The comparison is exact: read combined with write is refused just as no access at all
        // is.
        return cpuAccess == D3D11_CPU_ACCESS_WRITE ? S_OK : invalid("must be write, 0x10000");
    case D3D11_USAGE_STAGING:
        if (cpuAccess == 0)
            return invalid("must be read, write or both");
        return bindFlags == 0 ? S_OK
                              : fail(E_INVALIDARG, object, ": BindFlags 0x", std::hex, bindFlags,
                                     " with Usage staging (must be 0)");
    }
    // Reached when the caller passes a number outside the four enumerators, since every case above
    // returns.
    return fail(E_INVALIDARG, object, ": Usage ", usage, " (must be 0..3)");
}

// The rules run from the general to the particular, and the first one broken decides the message.
// The usage check comes last and also receives whether data was given, which an immutable buffer
// needs.
HRESULT validateBuffer(const D3D11_BUFFER_DESC& desc, const D3D11_SUBRESOURCE_DATA* data) {
    constexpr UINT knownBinds = D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_INDEX_BUFFER |
                                D3D11_BIND_CONSTANT_BUFFER | D3D11_BIND_SHADER_RESOURCE;
    if (desc.ByteWidth == 0)
        return fail(E_INVALIDARG, "Buffer: ByteWidth 0 (must be at least 1)");
    if ((desc.BindFlags & ~knownBinds) != 0)
        return fail(E_INVALIDARG, "Buffer: BindFlags 0x", std::hex, desc.BindFlags,
                    " (may combine 0x1, 0x2, 0x4 and 0x8)");
    // Null `data` means "no initial contents" and is allowed. A structure without a pointer is
    // refused, because its mere presence would satisfy the immutable rule in validateUsage while
    // leaving nothing to upload.
    if (data && !data->pSysMem)
        return fail(E_INVALIDARG, "Buffer: initial data without pSysMem");
    if (desc.BindFlags & D3D11_BIND_CONSTANT_BUFFER) {
        // A constant buffer is counted in elements of four 32-bit values, 16 bytes each: 4096
        // elements give a limit of 65536 bytes. A ByteWidth of 20 fails the multiple-of-16 test,
        // 32 passes.
        constexpr UINT largest = D3D11_REQ_CONSTANT_BUFFER_ELEMENT_COUNT * 16;
        if (desc.BindFlags != D3D11_BIND_CONSTANT_BUFFER)
            return fail(E_INVALIDARG, "Buffer: BindFlags 0x", std::hex, desc.BindFlags,
                        " (a constant buffer binds as nothing else)");
        if (desc.ByteWidth % 16 != 0 || desc.ByteWidth > largest)
            return fail(E_INVALIDARG, "Buffer: ByteWidth ", desc.ByteWidth,
                        " of a constant buffer (must be a multiple of 16 up to ", largest, ")");
    }
    if (desc.Usage == D3D11_USAGE_DYNAMIC && (desc.BindFlags & D3D11_BIND_SHADER_RESOURCE))
        return fail(E_INVALIDARG, "Buffer: BindFlags 0x", std::hex, desc.BindFlags,
                    " with Usage dynamic (shader resource buffers cannot be dynamic)");
    return validateUsage("Buffer", desc.Usage, desc.CPUAccessFlags, desc.BindFlags,
                         data != nullptr);
}

// Common form of the 2D and 3D descriptions, so that one set of checks serves both. The defaults
// describe a 2D texture with one layer; CreateTexture3D overrides the object name, the depth and
// threeD. mipLevels is also an output: validateTexture replaces 0 with the real count.
struct TextureRequest {
    const char* object = "Texture2D";
    DXGI_FORMAT formatNumber = DXGI_FORMAT_UNKNOWN;
    const FormatInfo* format = nullptr;
    UINT width = 0, height = 0, depth = 1, mipLevels = 0, arraySize = 1;
    UINT bindFlags = 0, cpuAccess = 0, miscFlags = 0;
    D3D11_USAGE usage = D3D11_USAGE_DEFAULT;
    bool threeD = false;
};

// Expects a non-null format, which validateTexture has established. No bind flags at all pass for
// formats without depth, as a staging texture needs.
HRESULT validateBindFlags(const TextureRequest& request) {
    constexpr UINT textureBinds =
        D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL;
    const FormatInfo& format = *request.format;
    const UINT binds = request.bindFlags;
    const auto invalid = [&](const char* rule) {
        return fail(E_INVALIDARG, request.object, ": BindFlags 0x", std::hex, binds, std::dec,
                    " with Format ", request.formatNumber, " (", rule, ")");
    };
    if ((binds & ~textureBinds) != 0)
        return invalid("a texture binds as shader resource 0x8, render target 0x20 or depth "
                       "stencil 0x40 only");
    // A typeless format says nothing about its use, so it is judged by what its family can do: if
    // one member is a depth format, the typeless texture may bind as depth stencil. A typed format
    // is judged by its own capabilities.
    const uint32_t caps = format.has(CapTypeless) ? familyCaps(format) : format.caps;
    const bool renderTarget = (binds & D3D11_BIND_RENDER_TARGET) != 0;
    const bool depth = (binds & D3D11_BIND_DEPTH_STENCIL) != 0;
    const bool shaderResource = (binds & D3D11_BIND_SHADER_RESOURCE) != 0;
    if (renderTarget && depth)
        return invalid("render target and depth stencil exclude each other");
    if (renderTarget && !(caps & CapRenderTarget))
        return invalid("the format cannot be rendered to");
    if (depth && !(caps & CapDepth))
        return invalid("the format holds no depth");
    if (depth && request.threeD)
        return invalid("a 3D texture cannot be a depth stencil");
    // A typed depth format cannot be read; the texture must be typeless to be.
    if (shaderResource && format.has(CapDepth))
        return invalid("a typed depth format cannot be read by shaders; use its typeless family");
    if (shaderResource && !(caps & CapSample))
        return invalid("the format cannot be read by shaders");
    // With the earlier rules this leaves a typed depth format exactly one legal value, depth
    // stencil alone. A staging texture, whose BindFlags must be 0, therefore cannot have a typed
    // depth format either.
    if (format.has(CapDepth) && !depth)
        return invalid("a depth format must bind as depth stencil");
    return S_OK;
}

// Runs last in validateTexture, after the sizes are known to be in range. SHARED is accepted
// without a further condition, while the other two flags bring their own.
HRESULT validateMiscFlags(const TextureRequest& request) {
    constexpr UINT knownMisc = D3D11_RESOURCE_MISC_GENERATE_MIPS | D3D11_RESOURCE_MISC_SHARED |
                               D3D11_RESOURCE_MISC_TEXTURECUBE;
    const UINT misc = request.miscFlags;
    if ((misc & ~knownMisc) != 0)
        return fail(E_INVALIDARG, request.object, ": MiscFlags 0x", std::hex, misc,
                    " (may combine 0x1, 0x2 and 0x4)");
    if (misc & D3D11_RESOURCE_MISC_GENERATE_MIPS) {
        // Both bits are required, hence the comparison with the whole mask; a plain non-zero test
        // would let a texture through that has just one of them.
        constexpr UINT needed = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        if ((request.bindFlags & needed) != needed)
            return fail(E_INVALIDARG, request.object, ": MiscFlags GENERATE_MIPS with BindFlags 0x",
                        std::hex, request.bindFlags, " (needs render target and shader resource)");
    }
    if (misc & D3D11_RESOURCE_MISC_TEXTURECUBE) {
        const auto invalid = [&](const auto&... parts) {
            return fail(E_INVALIDARG, request.object, ": MiscFlags TEXTURECUBE ", parts...);
        };
        if (request.threeD)
            return invalid("on a 3D texture");
        // Each cube takes six layers, so 6 is one cube and 12 are two. An ArraySize of 0 would
        // pass this test, but validateSize has already refused it.
        if (request.arraySize % 6 != 0)
            return invalid("with ArraySize ", request.arraySize, " (must be a multiple of 6)");
        if (request.width != request.height)
            return invalid("with Width ", request.width, " and Height ", request.height,
                           " (must be equal)");
    }
    return S_OK;
}

// Zero is refused along with sizes beyond the limit, so later code can count on every dimension
// being at least 1. The limits are 2048 per axis for 3D, 16384 for the width and height of 2D, and
// 2048 array layers. For 3D the last check is on the depth, since there are no layers.
HRESULT validateSize(const TextureRequest& request) {
    const UINT sizeLimit = request.threeD ? D3D11_REQ_TEXTURE3D_U_V_OR_W_DIMENSION
                                          : D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION;
    const auto check = [&](const char* field, UINT value, UINT limit) {
        if (value >= 1 && value <= limit)
            return S_OK;
        return fail(E_INVALIDARG, request.object, ": ", field, " ", value, " (must be 1..", limit,
                    ")");
    };
    if (const HRESULT result = check("Width", request.width, sizeLimit); FAILED(result))
        return result;
    if (const HRESULT result = check("Height", request.height, sizeLimit); FAILED(result))
        return result;
    if (request.threeD)
        return check("Depth", request.depth, sizeLimit);
    return check("ArraySize", request.arraySize, D3D11_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION);
}

// Checks a request and completes it: on success mipLevels holds the actual count. The format test
// must come first because later steps dereference the pointer, and the size test must precede the
// mip chain, which is computed from the dimensions.
HRESULT validateTexture(TextureRequest& request, bool hasData) {
    const FormatInfo* format = request.format;
    if (!format || !format->has(CapTexture))
        return fail(E_INVALIDARG, request.object, ": Format ", request.formatNumber,
                    " is not a texture format here");
    if (const HRESULT result = validateSize(request); FAILED(result))
        return result;
    // The depth takes part for 3D textures, where it is halved with the other axes: 16 x 16 x 64
    // has 7 levels, not 5. Array layers are never halved and so do not count.
    const UINT fullChain =
        fullMipChain(request.width, request.height, request.threeD ? request.depth : 1);
    if (request.mipLevels == 0)
        request.mipLevels = fullChain;
    if (request.mipLevels > fullChain)
        return fail(E_INVALIDARG, request.object, ": MipLevels ", request.mipLevels,
                    " (must be 0..", fullChain, " for this size)");
    const HRESULT usage =
        validateUsage(request.object, request.usage, request.cpuAccess, request.bindFlags, hasData);
    if (FAILED(usage))
        return usage;
    // Mapped writes into textures are not offered; textures take their contents at creation.
    if (request.usage == D3D11_USAGE_DYNAMIC)
        return fail(E_INVALIDARG, request.object,
                    ": Usage dynamic (textures take their contents at creation)");
    // Compared for equality, so an immutable texture must be readable by shaders and nothing else.
    // Its contents cannot change, which rules out rendering to it, and without the shader binding
    // it would have no use.
    if (request.usage == D3D11_USAGE_IMMUTABLE && request.bindFlags != D3D11_BIND_SHADER_RESOURCE)
        return fail(E_INVALIDARG, request.object, ": BindFlags 0x", std::hex, request.bindFlags,
                    " with Usage immutable (must be shader resource, 0x8)");
    if (const HRESULT result = validateBindFlags(request); FAILED(result))
        return result;
    return validateMiscFlags(request);
}

// The cube flag is tested before the layer count because a cube always has at least six layers and
// would otherwise become a plain array. Six layers give a cube map, 12 a cube map array of two. An
// array of one layer becomes GL_TEXTURE_2D, which the upload and attachment code treat as having
// no layer index.
GLenum textureTarget(const TextureRequest& request) {
    if (request.threeD)
        return GL_TEXTURE_3D;
    if (request.miscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE)
        return request.arraySize == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_CUBE_MAP_ARRAY;
    return request.arraySize > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
}

// To be called after validateTexture, since it copies mipLevels as it stands and dereferences the
// format. The OpenGL format is chosen from the format together with the depth-stencil binding, as
// a typeless format alone does not settle whether the storage holds depth.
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

// Size of one mip of one layer. For a 3D texture it includes all depth slices of that mip. The
// image size is widened to size_t before the multiplication, so the product is not cut to 32 bits.
size_t subresourceBytes(const TextureStorage& storage, UINT mip) {
    return static_cast<size_t>(
               storage.format->imageSize(storage.mipWidth(mip), storage.mipHeight(mip))) *
           storage.mipDepth(mip);
}

// Lays out the CPU memory of a staging texture layer by layer, with the mips of a layer in
// sequence. Offsets are appended in that order, so subresource mip + layer * mipLevels finds its
// own. With mips of 64, 16 and 4 bytes and two layers the offsets are 0, 64, 80, 84, 148 and 164,
// and the total is 168. The list must be empty beforehand.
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
    // The product is formed in size_t from the first factor on, so that large volumes do not wrap
    // at 32 bits.
    std::vector<uint8_t> packed(static_cast<size_t>(rowBytes) * rows * slices);
    for (UINT slice = 0; slice < slices; ++slice) {
        for (UINT row = 0; row < rows; ++row) {
            // Reads rowBytes per row and skips the rest of the pitch, so padding behind the last
            // row need not exist. With rowBytes 12 and a pitch of 16, row 1 is read from offset 16
            // and written at offset 12.
            std::memcpy(&packed[(static_cast<size_t>(slice) * rows + row) * rowBytes],
                        source + static_cast<size_t>(slice) * slicePitch +
                            static_cast<size_t>(row) * rowPitch,
                        rowBytes);
        }
    }
    return packed;
}

} // namespace

// Replaces one whole mip of one layer, or of the whole volume for 3D. The data is first packed
// tightly, then goes either to the staging memory or to OpenGL. In the second case a context must
// be current, which createTexture ensures with its GlScope.
void uploadSubresource(TextureStorage& storage, UINT mip, UINT layer, const void* data,
                       UINT rowPitch, UINT slicePitch) {
    const FormatInfo& format = *storage.format;
    const UINT width = storage.mipWidth(mip), height = storage.mipHeight(mip);
    const UINT depth = storage.mipDepth(mip);
    const UINT rowBytes = format.rowPitch(width);
    // Compressed formats are stored in blocks four texels high, so rows are counted in blocks and
    // rounded up: a height of 10 gives (10 + 3) / 4 = 3 rows, and mips of height 2 or 1 still take
    // one.
    const UINT rows = format.has(CapCompressed) ? std::max(1u, (height + 3) / 4) : height;
    // A pitch of 0 stands for tightly packed input. The slice pitch falls back on the row pitch in
    // use, not on the packed size, so padded rows without a slice pitch still step correctly from
    // slice to slice.
    const UINT pitch = rowPitch ? rowPitch : rowBytes;
    const UINT slice = slicePitch ? slicePitch : pitch * rows;
    const std::vector<uint8_t> packed =
        packRows(static_cast<const uint8_t*>(data), rowBytes, rows, depth, pitch, slice);
    if (storage.isStaging()) {
        // Uses the index order of allocateStaging. The copy fits its slot as long as the format's
        // imageSize equals rowPitch times the row count computed here; a change to one of them
        // must be matched in the other.
        const size_t offset = storage.stagingOffsets[mip + layer * storage.mipLevels];
        std::memcpy(storage.staging.data() + offset, packed.data(), packed.size());
        return;
    }
    const auto bytes = static_cast<GLsizei>(packed.size());
    // Everything but a plain 2D texture goes through the 3D calls. That includes a single cube
    // map, whose faces the direct state access functions address as layers 0 to 5 through the z
    // offset.
    const bool layered = storage.target != GL_TEXTURE_2D;
    // In a 3D texture z runs over depth slices, and the whole mip is sent at once from slice 0. In
    // arrays and cubes z is the layer, and exactly one is written.
    const GLint zOffset = storage.target == GL_TEXTURE_3D ? 0 : static_cast<GLint>(layer);
    const GLsizei zCount = storage.target == GL_TEXTURE_3D ? static_cast<GLsizei>(depth) : 1;
    const auto level = static_cast<GLint>(mip);
    const auto w = static_cast<GLsizei>(width), h = static_cast<GLsizei>(height);
    // Width and height remain in texels here even when the mip is smaller than a block; the byte
    // count covers whole blocks. OpenGL requires the format argument to match the texture's own
    // internal format, which is why it is taken from the storage.
    if (format.has(CapCompressed)) {
        if (layered)
            glCompressedTextureSubImage3D(storage.name, level, 0, 0, zOffset, w, h, zCount,
                                          storage.internalFormat, bytes, packed.data());
        else
            glCompressedTextureSubImage2D(storage.name, level, 0, 0, w, h, storage.internalFormat,
                                          bytes, packed.data());
        return;
    }
    // The packed rows have no padding, so the context's pixel unpack state has to describe tightly
    // packed rows for these calls to step through them correctly.
    if (layered)
        glTextureSubImage3D(storage.name, level, 0, 0, zOffset, w, h, zCount, format.pixelFormat,
                            format.pixelType, packed.data());
    else
        glTextureSubImage2D(storage.name, level, 0, 0, w, h, format.pixelFormat, format.pixelType,
                            packed.data());
}

namespace {

// The driver's answer when it cannot give the storage asked for (out of memory, a size beyond
// its own limits) becomes the failure's reason.
HRESULT storageRefused(const char* object, GlErrorProbe& probe, GLenum error) {
    // Every error becomes E_OUTOFMEMORY, whatever its OpenGL number; the number and the probe's
    // message, if there is one, survive in the text. CreateBuffer uses this for its storage as
    // well.
    return fail(E_OUTOFMEMORY, object, ": the driver refused the storage (OpenGL error 0x",
                std::hex, error, std::dec, probe.message().empty() ? "" : "; ", probe.message(),
                ")");
}

// Gives the texture its storage, in CPU memory or in OpenGL. A staging texture keeps name 0, which
// later tells the destructor that there is nothing to delete. When the driver refuses, the name
// stays in `storage`, and the destructor of the texture being created removes it.
HRESULT allocateTexture(const char* object, TextureStorage& storage) {
    if (storage.isStaging()) {
        allocateStaging(storage);
        return S_OK;
    }
    // Constructed before the first OpenGL call and read after the last, so that one check covers
    // creation, storage and the swizzle parameter.
    GlErrorProbe probe;
    glCreateTextures(storage.target, 1, &storage.name);
    const auto levels = static_cast<GLsizei>(storage.mipLevels);
    const auto w = static_cast<GLsizei>(storage.width), h = static_cast<GLsizei>(storage.height);
    switch (storage.target) {
    case GL_TEXTURE_2D:
    // For a cube map the 2D call allocates all six faces, so no layer count is passed.
    case GL_TEXTURE_CUBE_MAP:
        glTextureStorage2D(storage.name, levels, storage.internalFormat, w, h);
        break;
    case GL_TEXTURE_3D:
        glTextureStorage3D(storage.name, levels, storage.internalFormat, w, h,
                           static_cast<GLsizei>(storage.depth));
        break;
    // 2D arrays and cube map arrays. OpenGL counts a cube map array in faces, just as arraySize
    // does, so two cubes pass 12.
    default:
        glTextureStorage3D(storage.name, levels, storage.internalFormat, w, h,
                           static_cast<GLsizei>(storage.arraySize));
        break;
    }
    // Makes shaders read alpha as 1 where the format has none to offer. The swizzle belongs to the
    // texture object and not to the storage, so makeTextureView sets it again on each view.
    if (storage.format->has(CapNoAlpha))
        glTextureParameteri(storage.name, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    const GLenum error = probe.error();
    return error == GL_NO_ERROR ? S_OK : storageRefused(object, probe, error);
}

// `data` must hold arraySize * mipLevels entries, ordered by layer and then mip. The mip count is
// the resolved one: a caller who asked for MipLevels 0 on a 256 x 256 texture has to supply 9
// entries per layer. An entry without a pointer is skipped, leaving that part undefined in OpenGL
// and zero in staging memory.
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

// Objects hold on to the share group instead of the device, so they do not keep the device alive
// and can still reach the context when they are destroyed.
DeviceObject::DeviceObject(Device& device) : shareGroup(device.shareGroup()) {}

// The mutex is held across both reading the pointer and AddRef, so nobody who takes the same mutex
// can clear the pointer in between. The caller receives a reference of its own to release, or null
// when the group has no device.
void DeviceObject::giveDevice(ID3D11Device** result) const {
    std::lock_guard lock(shareGroup->deviceMutex);
    auto* device = static_cast<Device*>(shareGroup->device);
    if (device)
        device->AddRef();
    *result = device;
}

Buffer::Buffer(Device& device, const D3D11_BUFFER_DESC& description)
    : DeviceObject(device), desc(description) {}

// A staging buffer lives in cpuCopy and has name 0, so it needs no context here. The name also
// stays 0 if creation failed before glCreateBuffers.
Buffer::~Buffer() {
    if (name == 0)
        return;
    GlScope scope(group());
    if (scope.ok())
        glDeleteBuffers(1, &name);
}

Texture2D::Texture2D(Device& device, const D3D11_TEXTURE2D_DESC& description)
    : DeviceObject(device), desc(description) {}

// Also cleans up after a failed allocateTexture, because the name is written into the storage
// before the driver's answer is known.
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

// Null gives UNKNOWN, so textureStorage and asBuffer handle a null resource and one of the wrong
// kind in the same way.
D3D11_RESOURCE_DIMENSION dimensionOf(ID3D11Resource* resource) {
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    if (resource)
        resource->GetType(&dimension);
    return dimension;
}

// The cast relies on the reported dimension, so the resource must be one of this backend's own
// classes. The result points into the resource and is valid only while that object lives. Buffers
// and null give null.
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

// Validates first, then creates, and writes the output pointer only on success.
HRESULT Device::CreateBuffer(const D3D11_BUFFER_DESC* desc,
                             const D3D11_SUBRESOURCE_DATA* initialData, ID3D11Buffer** buffer) {
    if (!desc)
        return fail(E_INVALIDARG, "Buffer: no description");
    if (const HRESULT result = validateBuffer(*desc, initialData); FAILED(result))
        return result;
    // As in the original interface, a null output pointer asks for validation alone, and S_FALSE
    // says the description is acceptable. It is answered before any context is needed.
    if (!buffer)
        return S_FALSE;
    GlScope scope(*group, GlScope::Create);
    if (!scope.ok())
        return fail(E_FAIL, "Buffer: no OpenGL context can be made current on this thread");
    // The smart pointer takes over the initial reference, so an early return destroys the buffer
    // and with it the OpenGL name. It is declared after `scope` and therefore destroyed before it,
    // while the context is still current.
    ComPtr<Buffer> created = ComPtr<Buffer>::attach(new Buffer(*this, *desc));
    const void* data = initialData ? initialData->pSysMem : nullptr;
    if (desc->Usage == D3D11_USAGE_STAGING) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Memory without initial data reads as zero. With data, pSysMem must provide ByteWidth
        // bytes; the pitches in the structure have no meaning for a buffer and are ignored.
        created->cpuCopy.assign(desc->ByteWidth, 0);
        if (bytes)
            std::copy(bytes, bytes + desc->ByteWidth, created->cpuCopy.begin());
    } else {
        GlErrorProbe probe;
        glCreateBuffers(1, &created->name);
        // A dynamic buffer gets mutable storage through glNamedBufferData, which may be specified
        // anew later. The other usages get immutable storage, whose size and flags are fixed from
        // here on.
        if (desc->Usage == D3D11_USAGE_DYNAMIC) {
            created->cpuCopy.assign(desc->ByteWidth, 0);
            glNamedBufferData(created->name, desc->ByteWidth, data, GL_STREAM_DRAW);
        } else {
            // GL_DYNAMIC_STORAGE_BIT permits later updates with glNamedBufferSubData. An immutable
            // buffer goes without it, so the data passed here, which validateBuffer has insisted
            // on, is final.
            const GLbitfield flags =
                desc->Usage == D3D11_USAGE_DEFAULT ? GL_DYNAMIC_STORAGE_BIT : 0;
            glNamedBufferStorage(created->name, desc->ByteWidth, data, flags);
        }
        if (const GLenum error = probe.error(); error != GL_NO_ERROR)
            return storageRefused("Buffer", probe, error);
    }
    *buffer = created.detach();
    return S_OK;
}

namespace {

// The fields both texture descriptions share.
template <class Description> TextureRequest requestFor(const Description& desc) {
    // Leaves the object name, the array size, the depth and threeD at their 2D defaults for the
    // caller to set. An unknown format gives a null pointer, which validateTexture turns into a
    // failure.
    TextureRequest request;
    request.formatNumber = desc.Format;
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

// Shared path of both texture kinds: validate, allocate, upload, hand over. The caller must have
// filled in the fields that requestFor leaves out, since they decide limits, mip count and target.
template <class Texture, class Description, class Interface>
HRESULT createTexture(Device& device, const Description& desc, TextureRequest& request,
                      const D3D11_SUBRESOURCE_DATA* initialData, Interface** texture) {
    if (const HRESULT result = validateTexture(request, initialData != nullptr); FAILED(result))
        return result;
    if (!texture)
        return S_FALSE;
    GlScope scope(*device.shareGroup(), GlScope::Create);
    if (!scope.ok())
        return fail(E_FAIL, request.object,
                    ": no OpenGL context can be made current on this thread");
    // The texture keeps a description with the resolved mip count, so it reports 9 for a 256 x 128
    // texture that was requested with 0. The copy has to wait until validateTexture has filled in
    // the request.
    Description finalDesc = desc;
    finalDesc.MipLevels = request.mipLevels; // 0 asks for the full chain
    auto created = ComPtr<Texture>::attach(new Texture(device, finalDesc));
    fillStorage(created->storage, request);
    // On failure the smart pointer drops the half-built texture, whose destructor deletes the name
    // while `scope` still holds the context.
    if (const HRESULT result = allocateTexture(request.object, created->storage); FAILED(result))
        return result;
    uploadInitialData(created->storage, initialData);
    *texture = created.detach();
    return S_OK;
}

} // namespace

HRESULT Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc,
                                const D3D11_SUBRESOURCE_DATA* initialData,
                                ID3D11Texture2D** texture) {
    if (!desc)
        return fail(E_INVALIDARG, "Texture2D: no description");
    if (desc->SampleDesc.Count != 1 || desc->SampleDesc.Quality != 0)
        return fail(E_INVALIDARG, "Texture2D: SampleDesc ", desc->SampleDesc.Count, ", ",
                    desc->SampleDesc.Quality, " (must be 1, 0: no multisampling)");
    // Depth 1 and threeD false stay as the request's defaults, so just the layer count has to be
    // added.
    TextureRequest request = requestFor(*desc);
    request.arraySize = desc->ArraySize;
    return createTexture<Texture2D>(*this, *desc, request, initialData, texture);
}

HRESULT Device::CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc,
                                const D3D11_SUBRESOURCE_DATA* initialData,
                                ID3D11Texture3D** texture) {
    if (!desc)
        return fail(E_INVALIDARG, "Texture3D: no description");
    // arraySize keeps its default of 1, as 3D textures have no layers. The object name is set
    // before validation so that messages speak of the right kind of texture.
    TextureRequest request = requestFor(*desc);
    request.object = "Texture3D";
    request.threeD = true;
    request.depth = desc->Depth;
    return createTexture<Texture3D>(*this, *desc, request, initialData, texture);
}

// ---------------------------------------------------------------------------------------------
// Views

namespace {

// A range of one mip (or of mips) and of layers within a texture.
struct ViewRange {
    // For render targets on a 3D texture the layers are depth slices of the chosen mip. The target
    // matters only where a texture view is made: shaderResourceRange sets it from the view
    // dimension, attachTarget from the layer count.
    UINT firstMip = 0, mipCount = 1;
    UINT firstLayer = 0, layerCount = 1;
    GLenum target = GL_TEXTURE_2D;
};

// Compares with total - first instead of adding, because first + count could wrap. With first 2,
// count 0xFFFFFFFF and total 4 the sum would be 1 and seem to fit; here the count exceeds 2 and
// fails. The test of `first` comes earlier so that the subtraction cannot go below zero.
bool rangeFits(UINT first, UINT count, UINT total) {
    return count >= 1 && first < total && count <= total - first;
}

constexpr const char* rtvObject = "RenderTargetView";
constexpr const char* dsvObject = "DepthStencilView";
constexpr const char* srvObject = "ShaderResourceView";

// Fails unless `count` items from `first` lie within the `total` the texture has.
HRESULT checkRange(const char* object, const char* firstField, UINT first, const char* countField,
                   UINT count, UINT total, const char* items) {
    if (rangeFits(first, count, total))
        return S_OK;
    return fail(E_INVALIDARG, object, ": ", firstField, " ", first, ", ", countField, " ", count,
                " (the texture has ", total, " ", items, ")");
}

// `mips` is at least 1 for every validated texture, so the limit printed in the message does not
// wrap.
HRESULT checkMip(const char* object, const char* field, UINT mip, UINT mips) {
    if (mip < mips)
        return S_OK;
    return fail(E_INVALIDARG, object, ": ", field, " ", mip, " (must be 0..", mips - 1, ")");
}

HRESULT wrongDimension(const char* object, UINT dimension, const char* why) {
    return fail(E_INVALIDARG, object, ": ViewDimension ", dimension, " (", why, ")");
}

// `needed` is a single capability bit, which also selects the message. `format` is written even on
// failure and may then be null, so callers must look at the result first.
HRESULT checkViewFormat(const char* object, const TextureStorage& storage, DXGI_FORMAT viewFormat,
                        uint32_t needed, const FormatInfo*& format) {
    format = formatInfo(viewFormat);
    const auto invalid = [&](const char* why) {
        return fail(E_INVALIDARG, object, ": Format ", viewFormat, " (", why, ")");
    };
    if (!format)
        return invalid("not a format here");
    // This also meets callers who pass no view description for a typeless texture, since the
    // default description takes over the texture's own format. Such textures need an explicit,
    // typed one.
    if (format->has(CapTypeless))
        return invalid("a view needs a typed format; the texture's typeless family gives none");
    if (!(format->caps & needed))
        return invalid(needed == CapDepth          ? "not a depth format"
                       : needed == CapRenderTarget ? "cannot be rendered to"
                                                   : "cannot be read by shaders");
    if (!formatsCompatible(*storage.format, *format))
        return fail(E_INVALIDARG, object, ": Format ", viewFormat,
                    " (not of the family of the texture's Format ", storage.format->format, ")");
    return S_OK;
}

// The format a view reads or writes in OpenGL: depth views keep the depth storage format.
GLenum viewInternalFormat(const TextureStorage& storage, const FormatInfo& format) {
    // OpenGL does not allow a view to reinterpret depth storage as a colour format. The format
    // asked for is still recorded in the view; it just does not change the OpenGL format.
    if (storage.bindsDepth())
        return storage.internalFormat;
    return format.internalFormat;
}

// A texture view, or 0 with the failure recorded when the driver refuses it.
GLuint makeTextureView(const char* object, const TextureStorage& storage, const ViewRange& range,
                       GLenum internalFormat) {
    // glTextureView needs a name that has no target yet, so the name comes from glGenTextures;
    // glCreateTextures would already have given it one. The source must have immutable storage,
    // which allocateTexture provides. Inside the view, mips and layers count from 0 again.
    GLuint view = 0;
    glGenTextures(1, &view);
    GlErrorProbe probe;
    glTextureView(view, range.target, storage.name, internalFormat, range.firstMip, range.mipCount,
                  range.firstLayer, range.layerCount);
    if (const GLenum error = probe.error(); error != GL_NO_ERROR) {
        // The name exists even though the view was refused, so it is deleted here and 0 is
        // returned. The callers then return E_INVALIDARG without recording a second message.
        glDeleteTextures(1, &view);
        fail(E_INVALIDARG, object, ": the driver refused the texture view (OpenGL error 0x",
             std::hex, error, std::dec, probe.message().empty() ? "" : "; ", probe.message(), ")");
        return 0;
    }
    if (storage.format->has(CapNoAlpha))
        glTextureParameteri(view, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    return view;
}

// Fills an attachment for a single mip and a layer range, making a texture view when the
// format differs or the range is neither one layer nor all of them.
HRESULT attachTarget(const char* object, const TextureStorage& storage, const ViewRange& range,
                     GLenum internalFormat, Attachment& attachment, GLuint& ownedView) {
    // The texture itself is attached when possible, which costs no extra object. The attachment
    // can express one layer or the whole texture, but not a part such as layers 1 and 2 of 4; that
    // case, or a different format, needs a view with the wanted range.
    const bool sameFormat = internalFormat == storage.internalFormat;
    const bool allLayers = range.firstLayer == 0 && range.layerCount == storage.layerCount();
    const bool plain2D = storage.target == GL_TEXTURE_2D;
    if (sameFormat && (range.layerCount == 1 || allLayers)) {
        attachment.texture = storage.name;
        attachment.level = static_cast<GLint>(range.firstMip);
        // Layer -1 means "attach without selecting a layer". All four layers of an array give -1,
        // layer 2 alone gives 2, and a plain 2D texture gives -1 because it has no layers to
        // select.
        attachment.layer =
            (plain2D || (allLayers && range.layerCount > 1)) ? -1 : GLint(range.firstLayer);
        return S_OK;
    }
    // OpenGL cannot view slices of a 3D texture as 2D layers, so there is no way round by a
    // texture view here and the request fails.
    if (storage.target == GL_TEXTURE_3D)
        return fail(E_INVALIDARG, object, ": depth slices ", range.firstLayer, ", count ",
                    range.layerCount, " of a 3D texture of depth ", storage.layerCount(),
                    " in another format (must be one slice or all, in the texture's format)");
    ViewRange viewRange = range;
    // A single layer is seen as a plain 2D texture, whatever the source was, for instance one face
    // of a cube. Several layers become a 2D array.
    viewRange.target = range.layerCount == 1 ? GL_TEXTURE_2D : GL_TEXTURE_2D_ARRAY;
    ownedView = makeTextureView(object, storage, viewRange, internalFormat);
    if (ownedView == 0)
        return E_INVALIDARG; // makeTextureView has recorded why
    // The view already begins at the requested mip and layer, so the attachment uses level 0 and
    // no layer; repeating the range here would apply it twice. Its name lives in `ownedView`, a
    // field of the view being created, whose destructor deletes it.
    attachment = {ownedView, 0, -1};
    return S_OK;
}

// Covers mip 0 with every slice or layer. A cube map is treated as an array of its faces, so the
// default target of a single cube has six layers.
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

constexpr const char* notThreeD = "the texture is 3D";
constexpr const char* onlyThreeD = "the texture is not 3D";

// Turns the description into a range and checks it against the texture. `desc` is changed where it
// holds a placeholder, so the view later stores real numbers.
HRESULT renderTargetRange(const TextureStorage& storage, D3D11_RENDER_TARGET_VIEW_DESC& desc,
                          ViewRange& range) {
    const bool threeD = storage.target == GL_TEXTURE_3D;
    switch (desc.ViewDimension) {
    case D3D11_RTV_DIMENSION_TEXTURE2D:
        if (threeD)
            return wrongDimension(rtvObject, desc.ViewDimension, notThreeD);
        // The 2D dimension carries no layer field and therefore means layer 0, also when the
        // texture is an array or a cube.
        range = {desc.Texture2D.MipSlice, 1, 0, 1};
        break;
    case D3D11_RTV_DIMENSION_TEXTURE2DARRAY:
        if (threeD)
            return wrongDimension(rtvObject, desc.ViewDimension, notThreeD);
        range = {desc.Texture2DArray.MipSlice, 1, desc.Texture2DArray.FirstArraySlice,
                 desc.Texture2DArray.ArraySize};
        break;
    case D3D11_RTV_DIMENSION_TEXTURE3D: {
        if (!threeD)
            return wrongDimension(rtvObject, desc.ViewDimension, onlyThreeD);
        // Has to come before the depth is computed below, which is that of the chosen mip.
        if (const HRESULT result = checkMip(rtvObject, "Texture3D.MipSlice",
                                            desc.Texture3D.MipSlice, storage.mipLevels);
            FAILED(result))
            return result;
        const UINT depth = storage.mipDepth(desc.Texture3D.MipSlice);
        UINT& size = desc.Texture3D.WSize;
        // -1 stands for all slices from the first one on. A texture 32 deep has 16 slices at mip
        // 1, so FirstWSlice 4 gives a size of 12. If the first slice is out of range the size
        // stays at -1 and checkRange refuses it.
        if (size == static_cast<UINT>(-1) && desc.Texture3D.FirstWSlice < depth)
            size = depth - desc.Texture3D.FirstWSlice;
        range = {desc.Texture3D.MipSlice, 1, desc.Texture3D.FirstWSlice, size};
        return checkRange(rtvObject, "Texture3D.FirstWSlice", range.firstLayer, "WSize",
                          range.layerCount, depth, "depth slices at that mip");
    }
    default:
        return wrongDimension(rtvObject, desc.ViewDimension, "must be 4, 5 or 8");
    }
    if (const HRESULT result = checkMip(rtvObject, "MipSlice", range.firstMip, storage.mipLevels);
        FAILED(result))
        return result;
    return checkRange(rtvObject, "FirstArraySlice", range.firstLayer, "ArraySize", range.layerCount,
                      storage.arraySize, "array slices");
}

// There is no 3D case, because validateBindFlags does not let a 3D texture bind as depth stencil.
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

// Same scheme as renderTargetRange without the 3D case. No placeholder is resolved here, so the
// description can stay constant.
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
        return wrongDimension(dsvObject, desc.ViewDimension, "must be 3 or 4");
    }
    if (const HRESULT result = checkMip(dsvObject, "MipSlice", range.firstMip, storage.mipLevels);
        FAILED(result))
        return result;
    return checkRange(dsvObject, "FirstArraySlice", range.firstLayer, "ArraySize", range.layerCount,
                      storage.arraySize, "array slices");
}

// The order follows textureTarget: both cube targets are tested before the layer count, which
// would also match them. A cube array is described in whole cubes, so 12 layers give NumCubes 2.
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

// With 10 mips and a first mip of 3, the placeholder becomes 7. If the first mip is out of range
// the count is left alone, and the range check that follows refuses it.
void resolveMipCount(UINT first, UINT& count, UINT total) {
    if (count == allMips && first < total)
        count = total - first;
}

// Each case resolves the mip count inside `desc`, so the stored description is free of
// placeholders, and then derives the range and the view's target from it.
HRESULT shaderResourceRange(const TextureStorage& storage, D3D11_SHADER_RESOURCE_VIEW_DESC& desc,
                            ViewRange& range) {
    const bool threeD = storage.target == GL_TEXTURE_3D;
    // Taken from the flag and not from the target, because a cube may have either of two targets
    // depending on its number of layers.
    const bool cube = (storage.miscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) != 0;
    constexpr const char* notCube = "the texture is not a cube";
    const UINT mips = storage.mipLevels;
    switch (desc.ViewDimension) {
    case D3D11_SRV_DIMENSION_TEXTURE2D: {
        auto& v = desc.Texture2D;
        resolveMipCount(v.MostDetailedMip, v.MipLevels, mips);
        range = {v.MostDetailedMip, v.MipLevels, 0, 1, GL_TEXTURE_2D};
        if (threeD)
            return wrongDimension(srvObject, desc.ViewDimension, notThreeD);
        break;
    }
    case D3D11_SRV_DIMENSION_TEXTURE2DARRAY: {
        auto& v = desc.Texture2DArray;
        resolveMipCount(v.MostDetailedMip, v.MipLevels, mips);
        range = {v.MostDetailedMip, v.MipLevels, v.FirstArraySlice, v.ArraySize,
                 GL_TEXTURE_2D_ARRAY};
        if (threeD)
            return wrongDimension(srvObject, desc.ViewDimension, notThreeD);
        break;
    }
    case D3D11_SRV_DIMENSION_TEXTURECUBE: {
        auto& v = desc.TextureCube;
        resolveMipCount(v.MostDetailedMip, v.MipLevels, mips);
        // Always the first six layers. On an array of cubes this picks cube 0, and since the
        // target then differs from the texture's, CreateShaderResourceView makes a texture view
        // for it.
        range = {v.MostDetailedMip, v.MipLevels, 0, 6, GL_TEXTURE_CUBE_MAP};
        if (!cube)
            return wrongDimension(srvObject, desc.ViewDimension, notCube);
        break;
    }
    case D3D11_SRV_DIMENSION_TEXTURECUBEARRAY: {
        auto& v = desc.TextureCubeArray;
        resolveMipCount(v.MostDetailedMip, v.MipLevels, mips);
        // The first face counts single layers while NumCubes counts cubes. First face 6 with two
        // cubes covers layers 6 to 17 and needs an ArraySize of at least 18.
        range = {v.MostDetailedMip, v.MipLevels, v.First2DArrayFace, v.NumCubes * 6,
                 GL_TEXTURE_CUBE_MAP_ARRAY};
        if (!cube)
            return wrongDimension(srvObject, desc.ViewDimension, notCube);
        break;
    }
    case D3D11_SRV_DIMENSION_TEXTURE3D: {
        auto& v = desc.Texture3D;
        resolveMipCount(v.MostDetailedMip, v.MipLevels, mips);
        // OpenGL treats a 3D texture as one layer, so the count is 1 whatever the depth; a shader
        // view cannot select slices.
        range = {v.MostDetailedMip, v.MipLevels, 0, 1, GL_TEXTURE_3D};
        if (!threeD)
            return wrongDimension(srvObject, desc.ViewDimension, onlyThreeD);
        return checkRange(srvObject, "MostDetailedMip", range.firstMip, "MipLevels", range.mipCount,
                          mips, "mips");
    }
    default:
        return wrongDimension(srvObject, desc.ViewDimension, "must be 4, 5, 8, 9 or 10");
    }
    if (const HRESULT result = checkRange(srvObject, "MostDetailedMip", range.firstMip, "MipLevels",
                                          range.mipCount, mips, "mips");
        FAILED(result))
        return result;
    return checkRange(srvObject, "first array slice", range.firstLayer, "slice count",
                      range.layerCount, storage.arraySize, "array slices");
}

// Tells whether the texture's own name can be bound in place of a view. The target must match too:
// a 2D array view of a cube covers every layer but is sampled differently, so it needs an object
// of its own.
bool coversWholeTexture(const TextureStorage& storage, const ViewRange& range) {
    return range.target == storage.target && range.firstMip == 0 &&
           range.mipCount == storage.mipLevels && range.firstLayer == 0 &&
           (storage.target == GL_TEXTURE_3D || range.layerCount == storage.arraySize);
}

// The texture behind a view's resource, or the failure saying why it cannot have the view.
HRESULT viewedStorage(const char* object, ID3D11Resource* resource, UINT neededBind,
                      const char* bindName, TextureStorage*& storage) {
    // The pointer leads into the resource, so it is valid as long as the resource is. Staging
    // textures are refused before the flags are compared, as they have no OpenGL texture and their
    // BindFlags of 0 would give a misleading message.
    storage = textureStorage(resource);
    if (!storage)
        return fail(E_INVALIDARG, object, ": the resource is ",
                    resource ? "not a texture" : "null");
    if (storage->isStaging())
        return fail(E_INVALIDARG, object, ": the texture has Usage staging");
    if (!(storage->bindFlags & neededBind))
        return fail(E_INVALIDARG, object, ": the texture's BindFlags 0x", std::hex,
                    storage->bindFlags, " lack ", bindName);
    return S_OK;
}

HRESULT noViewContext(const char* object) {
    return fail(E_FAIL, object, ": no OpenGL context can be made current on this thread");
}

} // namespace

// The view holds the resource in a smart pointer, so the texture whose name or storage it uses
// stays alive as long as the view does.
ViewBase::ViewBase(Device& device, ID3D11Resource* viewed)
    : DeviceObject(device), resource(ComPtr<ID3D11Resource>::share(viewed)) {}

// ownedView is 0 when the view uses the texture's own name. That name belongs to the texture and
// must not be deleted here.
ViewBase::~ViewBase() {
    if (ownedView == 0)
        return;
    GlScope scope(group());
    if (scope.ok())
        glDeleteTextures(1, &ownedView);
}

// Copies the smart pointer and detaches the copy, which leaves the view's own reference untouched
// and gives the caller one to release.
void ViewBase::giveResource(ID3D11Resource** result) const {
    *result = ComPtr<ID3D11Resource>(resource).detach();
}

AttachableView::AttachableView(Device& device, ID3D11Resource* viewed)
    : ViewBase(device, viewed), serial(device.shareGroup()->nextSerial()) {}

// Runs before the ViewBase destructor, so the group hears of the view's end while its OpenGL
// texture still exists. The view is identified by its serial, not by its address.
AttachableView::~AttachableView() {
    group().viewDestroyed(serial);
}

HRESULT Device::CreateRenderTargetView(ID3D11Resource* resource,
                                       const D3D11_RENDER_TARGET_VIEW_DESC* viewDesc,
                                       ID3D11RenderTargetView** view) {
    TextureStorage* storage = nullptr;
    if (const HRESULT result = viewedStorage(rtvObject, resource, D3D11_BIND_RENDER_TARGET,
                                             "render target, 0x20", storage);
        FAILED(result))
        return result;
    // A missing description means the whole of mip 0 in the texture's own format. The local copy
    // is needed because renderTargetRange may change it.
    D3D11_RENDER_TARGET_VIEW_DESC desc =
        viewDesc ? *viewDesc : defaultRenderTargetDesc(*storage, storage->format->format);
    const FormatInfo* format = nullptr;
    ViewRange range;
    if (const HRESULT result =
            checkViewFormat(rtvObject, *storage, desc.Format, CapRenderTarget, format);
        FAILED(result))
        return result;
    if (const HRESULT result = renderTargetRange(*storage, desc, range); FAILED(result))
        return result;
    // Placed behind all checks of the description, so that S_FALSE really means the view would be
    // valid. The driver is not asked in this case.
    if (!view)
        return S_FALSE;
    GlScope scope(*group, GlScope::Create);
    if (!scope.ok())
        return noViewContext(rtvObject);
    // Must follow renderTargetRange, because the view stores `desc` with the slice count already
    // resolved.
    auto created = ComPtr<RenderTargetView>::attach(new RenderTargetView(*this, resource, desc));
    created->format = format;
    if (const HRESULT result =
            attachTarget(rtvObject, *storage, range, viewInternalFormat(*storage, *format),
                         created->attachment, created->ownedView);
        FAILED(result))
        return result;
    *view = created.detach();
    return S_OK;
}

HRESULT Device::CreateDepthStencilView(ID3D11Resource* resource,
                                       const D3D11_DEPTH_STENCIL_VIEW_DESC* viewDesc,
                                       ID3D11DepthStencilView** view) {
    TextureStorage* storage = nullptr;
    if (const HRESULT result = viewedStorage(dsvObject, resource, D3D11_BIND_DEPTH_STENCIL,
                                             "depth stencil, 0x40", storage);
        FAILED(result))
        return result;
    D3D11_DEPTH_STENCIL_VIEW_DESC desc =
        viewDesc ? *viewDesc : defaultDepthStencilDesc(*storage, storage->format->format);
    const FormatInfo* format = nullptr;
    ViewRange range;
    if (const HRESULT result = checkViewFormat(dsvObject, *storage, desc.Format, CapDepth, format);
        FAILED(result))
        return result;
    if (const HRESULT result = depthStencilRange(*storage, desc, range); FAILED(result))
        return result;
    if (!view)
        return S_FALSE;
    GlScope scope(*group, GlScope::Create);
    if (!scope.ok())
        return noViewContext(dsvObject);
    auto created = ComPtr<DepthStencilView>::attach(new DepthStencilView(*this, resource, desc));
    created->format = format;
    created->hasStencil = format->has(CapStencil);
    // Passing the storage's own format means the formats always agree in attachTarget. A texture
    // view is then made just for a partial range of several layers, for instance layers 1 and 2 of
    // 4.
    if (const HRESULT result = attachTarget(dsvObject, *storage, range, storage->internalFormat,
                                            created->attachment, created->ownedView);
        FAILED(result))
        return result;
    *view = created.detach();
    return S_OK;
}

HRESULT Device::CreateShaderResourceView(ID3D11Resource* resource,
                                         const D3D11_SHADER_RESOURCE_VIEW_DESC* viewDesc,
                                         ID3D11ShaderResourceView** view) {
    TextureStorage* storage = nullptr;
    if (const HRESULT result = viewedStorage(srvObject, resource, D3D11_BIND_SHADER_RESOURCE,
                                             "shader resource, 0x8", storage);
        FAILED(result))
        return result;
    D3D11_SHADER_RESOURCE_VIEW_DESC desc =
        viewDesc ? *viewDesc : defaultShaderResourceDesc(*storage, storage->format->format);
    const FormatInfo* format = nullptr;
    ViewRange range;
    if (const HRESULT result = checkViewFormat(srvObject, *storage, desc.Format, CapSample, format);
        FAILED(result))
        return result;
    if (const HRESULT result = shaderResourceRange(*storage, desc, range); FAILED(result))
        return result;
    // A depth-stencil texture is read through its depth or its stencil view formats only.
    if (storage->bindsDepth() && !format->has(CapDepthView) && !format->has(CapStencilView))
        return fail(E_INVALIDARG, srvObject, ": Format ", desc.Format,
                    " (a depth texture is read through its depth or its stencil part)");
    if (!view)
        return S_FALSE;
    GlScope scope(*group, GlScope::Create);
    if (!scope.ok())
        return noViewContext(srvObject);
    auto created =
        ComPtr<ShaderResourceView>::attach(new ShaderResourceView(*this, resource, desc));
    // A bare pointer into the resource, which the view's reference keeps alive.
    created->storage = storage;
    created->target = range.target;
    created->integer = format->has(CapInteger);
    // True only if the texture as a whole is one texel. A view of the 1 x 1 mip at the end of a
    // larger chain does not count.
    created->singleTexel = range.target == GL_TEXTURE_2D && storage->width == 1 &&
                           storage->height == 1 && storage->mipLevels == 1;
    const GLenum internalFormat = viewInternalFormat(*storage, *format);
    const bool stencilView = format->has(CapStencilView);
    // A stencil view needs an object of its own even when it covers the whole texture, because the
    // choice between depth and stencil is a parameter of the texture object. Set on the texture
    // itself, it would also change what its depth views read.
    if (coversWholeTexture(*storage, range) && internalFormat == storage->internalFormat &&
        !stencilView) {
        // ownedView stays 0 in this branch, so destroying the view leaves the texture's name
        // alone.
        created->bindName = storage->name;
    } else {
        created->ownedView = makeTextureView(srvObject, *storage, range, internalFormat);
        if (created->ownedView == 0)
            return E_INVALIDARG; // makeTextureView has recorded why
        if (stencilView)
            glTextureParameteri(created->ownedView, GL_DEPTH_STENCIL_TEXTURE_MODE,
                                GL_STENCIL_INDEX);
        created->bindName = created->ownedView;
    }
    *view = created.detach();
    return S_OK;
}

} // namespace Vantor::Platform::Gpu
