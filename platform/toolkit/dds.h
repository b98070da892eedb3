#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The CPU side of texture files: what a DDS file holds, described so that creating the GPU
// texture is one plain loop over its subresources.
namespace Vantor::Platform {

// DXGI format numbers of the pixel layouts the texture readers hand out.
namespace TextureFormat {
inline constexpr uint32_t R32G32B32A32_FLOAT = 2;
inline constexpr uint32_t R32G32B32_FLOAT = 6;
inline constexpr uint32_t R16G16B16A16_FLOAT = 10;
inline constexpr uint32_t R32G32_FLOAT = 16;
inline constexpr uint32_t R8G8B8A8_UNORM = 28;
inline constexpr uint32_t R8G8B8A8_UNORM_SRGB = 29;
inline constexpr uint32_t R16G16_FLOAT = 34;
inline constexpr uint32_t R32_FLOAT = 41;
inline constexpr uint32_t R16_FLOAT = 54;
inline constexpr uint32_t BC1_UNORM = 71;
inline constexpr uint32_t BC1_UNORM_SRGB = 72;
inline constexpr uint32_t BC2_UNORM = 74;
inline constexpr uint32_t BC2_UNORM_SRGB = 75;
inline constexpr uint32_t BC3_UNORM = 77;
inline constexpr uint32_t BC3_UNORM_SRGB = 78;
inline constexpr uint32_t BC4_UNORM = 80;
inline constexpr uint32_t BC4_SNORM = 81;
inline constexpr uint32_t BC5_UNORM = 83;
inline constexpr uint32_t BC5_SNORM = 84;
inline constexpr uint32_t B8G8R8A8_UNORM = 87;
inline constexpr uint32_t B8G8R8X8_UNORM = 88;
inline constexpr uint32_t B8G8R8A8_UNORM_SRGB = 91;
inline constexpr uint32_t B8G8R8X8_UNORM_SRGB = 93;
inline constexpr uint32_t BC6H_UF16 = 95;
inline constexpr uint32_t BC6H_SF16 = 96;
inline constexpr uint32_t BC7_UNORM = 98;
inline constexpr uint32_t BC7_UNORM_SRGB = 99;
} // namespace TextureFormat

// Bits per texel of a supported format (for block-compressed formats, per texel of a 4 x 4
// block: 4 or 8); 0 for a format the readers do not hand out.
uint32_t bitsPerTexel(uint32_t format);
bool isBlockCompressed(uint32_t format);
// The sRGB twin of a colour format (R8G8B8A8, B8G8R8A8, B8G8R8X8, BC1, BC2, BC3, BC7), else
// the format itself.
uint32_t srgbVariant(uint32_t format);

// Resource dimensions, numbered as the DDS extension header numbers them.
enum class TextureDimension : uint32_t { Texture1D = 2, Texture2D = 3, Texture3D = 4 };

// One mip level of one array slice. Rows of texels (or of 4 x 4 blocks) are rowPitch bytes
// apart, depth slices slicePitch bytes apart; the bytes are [offset, offset + size) of the data
// the description was made from.
struct TextureSubresource {
    uint32_t mipLevel = 0;
    uint32_t arraySlice = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    size_t rowPitch = 0;
    size_t slicePitch = 0;
    size_t offset = 0;
    size_t size = 0;
};

// What a texture file holds. arraySize counts 2D slices: a cube map has six (faces +x, -x, +y,
// -y, +z, -z), an array of n cube maps 6n. Subresources are ordered slice by slice, mips within
// a slice, so subresource (mip, slice) is at index mip + slice * mipLevels.
struct TextureDescription {
    uint32_t format = 0;
    TextureDimension dimension = TextureDimension::Texture2D;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    uint32_t mipLevels = 1;
    uint32_t arraySize = 1;
    bool isCube = false;
    std::vector<TextureSubresource> subresources;
};

// Reads a DDS file's headers (the classic one, and the extension block when present) and lays
// out its subresources. With forceSrgb, colour formats become their sRGB twins. A file that is
// not a DDS file, names an unsupported format, describes an impossible texture (zero or
// oversized dimensions, more mip levels than its size allows, a partial cube map) or is shorter
// than its header promises is refused: nothing, and *problem (when given) says why. Never reads
// outside `file`.
std::optional<TextureDescription> parseDds(std::span<const uint8_t> file, bool forceSrgb,
                                           std::string* problem = nullptr);

struct DdsFile {
    TextureDescription description;
    std::vector<uint8_t> bytes; // the whole file; the subresources index into it
};

// Reads and parses a DDS file; nothing when it cannot be read or is refused by parseDds.
std::optional<DdsFile> loadDdsFile(const std::string& path, bool forceSrgb,
                                   std::string* problem = nullptr);

// The bytes of a file, or nothing when it cannot be opened or read.
std::optional<std::vector<uint8_t>> readBinaryFile(const std::string& path);

} // namespace Vantor::Platform
