/*
 * Turns the bytes of a DDS file into a TextureDescription whose subresources are byte ranges
 * within those same bytes. loadDdsFile reads the whole file and passes it to parseDds, which
 * checks length and signature before reading header fields, takes shape and format from the
 * classic or the extended header, applies the size limits and then lays out the subresources. That
 * order matters: the readers do no bounds checks of their own, and the layout step relies on a
 * known format and limited dimensions. A failure travels back as false or an empty optional, with
 * the reason in the caller's string if one was given.
 */
#include "platform/toolkit/dds.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

namespace Vantor::Platform {

namespace {

namespace F = TextureFormat;

struct FormatInfo {
    uint32_t format;
    // Per texel for block formats too: 4 bits over the 16 texels of a block make 8 bytes, 8 bits
    // make 16 bytes.
    uint32_t bits;
    bool blockCompressed;
};

// The one list of accepted formats. Each value classicFormat can return, apart from 0, must have a
// row here, because layoutSubresources dereferences the lookup without a test. The sRGB rows also
// keep bitsPerTexel working on a description that forceSrgb has changed.
constexpr std::array<FormatInfo, 27> supportedFormats = {{
    {F::R32G32B32A32_FLOAT, 128, false},
    {F::R32G32B32_FLOAT, 96, false},
    {F::R16G16B16A16_FLOAT, 64, false},
    {F::R32G32_FLOAT, 64, false},
    {F::R8G8B8A8_UNORM, 32, false},
    {F::R8G8B8A8_UNORM_SRGB, 32, false},
    {F::R16G16_FLOAT, 32, false},
    {F::R32_FLOAT, 32, false},
    {F::R16_FLOAT, 16, false},
    {F::BC1_UNORM, 4, true},
    {F::BC1_UNORM_SRGB, 4, true},
    {F::BC2_UNORM, 8, true},
    {F::BC2_UNORM_SRGB, 8, true},
    {F::BC3_UNORM, 8, true},
    {F::BC3_UNORM_SRGB, 8, true},
    {F::BC4_UNORM, 4, true},
    {F::BC4_SNORM, 4, true},
    {F::BC5_UNORM, 8, true},
    {F::BC5_SNORM, 8, true},
    {F::B8G8R8A8_UNORM, 32, false},
    {F::B8G8R8X8_UNORM, 32, false},
    {F::B8G8R8A8_UNORM_SRGB, 32, false},
    {F::B8G8R8X8_UNORM_SRGB, 32, false},
    {F::BC6H_UF16, 8, true},
    {F::BC6H_SF16, 8, true},
    {F::BC7_UNORM, 8, true},
    {F::BC7_UNORM_SRGB, 8, true},
}};

// A linear search; null means the format is unsupported, which describeExtended uses to refuse a
// file.
const FormatInfo* findFormat(uint32_t format) {
    for (const FormatInfo& info : supportedFormats)
        if (info.format == format)
            return &info;
    return nullptr;
}

// Layout of the file: the magic number, the 124-byte header (its pixel-format block at byte
// 76 of the file), and for the extended variant a 20-byte block after it.
constexpr size_t magicSize = 4, headerSize = 124, extensionSize = 20;
// Counted from the start of the file, so it already includes the 4 magic bytes: byte 72 of the
// header proper.
constexpr size_t pixelFormatOffset = 76;

constexpr uint32_t flagDepth = 0x800000;
constexpr uint32_t pixelAlphaPixels = 0x1, pixelFourCc = 0x4, pixelRgb = 0x40;
// caps2AllFaces covers six bits, one for each cube face, so a complete cube map has all of them
// set.
constexpr uint32_t caps2Cubemap = 0x200, caps2AllFaces = 0xFC00;
constexpr uint32_t miscTextureCube = 0x4;

constexpr uint32_t maxTextureSize = 16384, maxVolumeSize = 2048, maxArraySlices = 2048;

// The first character lands in the low byte, matching what readU32 gives for the same four
// characters in a file: 'D','X','T','1' becomes 0x31545844. Going through uint8_t keeps a negative
// char from spreading its sign into the higher bytes. Being constexpr, the result can serve as a
// case label.
constexpr uint32_t fourCc(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// Builds a little-endian value byte by byte, so neither the host's byte order nor the alignment of
// the offset matters. There is no range check: the caller must know that offset + 4 bytes exist.
uint32_t readU32(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// Holds just the header fields the parser uses; masks are in the order red, green, blue, alpha.
struct Header {
    uint32_t size, flags, height, width, depth, mipCount;
    uint32_t pixelSize, pixelFlags, fourCc, bitCount, masks[4];
    uint32_t caps2;
};

// Needs at least magicSize + headerSize bytes, which parseDds checks first. Offsets given to the
// lambda count from the end of the magic number, so at(108) reads file byte 112, while the
// pixel-format reads use file offsets directly.
Header readHeader(std::span<const uint8_t> file) {
    const auto at = [&](size_t offset) { return readU32(file, magicSize + offset); };
    Header h{};
    h.size = at(0), h.flags = at(4), h.height = at(8), h.width = at(12);
    // The field at offset 16, the pitch or linear size, is skipped: layoutSubresources works out
    // the pitches from the format and width instead.
    h.depth = at(20), h.mipCount = at(24);
    h.pixelSize = readU32(file, pixelFormatOffset);
    h.pixelFlags = readU32(file, pixelFormatOffset + 4);
    h.fourCc = readU32(file, pixelFormatOffset + 8);
    h.bitCount = readU32(file, pixelFormatOffset + 12);
    for (size_t i = 0; i < 4; ++i)
        h.masks[i] = readU32(file, pixelFormatOffset + 16 + 4 * i);
    h.caps2 = at(108);
    return h;
}

bool hasMasks(const Header& h, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return h.masks[0] == r && h.masks[1] == g && h.masks[2] == b && h.masks[3] == a;
}

// The DXGI format a classic pixel-format block stands for; 0 when unsupported.
uint32_t classicFormat(const Header& h) {
    // A four-character code takes precedence over the masks: an unknown code yields 0 here and
    // never reaches the mask tests below.
    if (h.pixelFlags & pixelFourCc) {
        switch (h.fourCc) {
        case fourCc('D', 'X', 'T', '1'):
            return F::BC1_UNORM;
        // DXT2 and DXT4 store blocks like DXT3 and DXT5 and differ only in premultiplied alpha, a
        // distinction the returned format doesn't carry.
        case fourCc('D', 'X', 'T', '2'):
        case fourCc('D', 'X', 'T', '3'):
            return F::BC2_UNORM;
        case fourCc('D', 'X', 'T', '4'):
        case fourCc('D', 'X', 'T', '5'):
            return F::BC3_UNORM;
        case fourCc('A', 'T', 'I', '1'):
        case fourCc('B', 'C', '4', 'U'):
            return F::BC4_UNORM;
        case fourCc('B', 'C', '4', 'S'):
            return F::BC4_SNORM;
        case fourCc('A', 'T', 'I', '2'):
        case fourCc('B', 'C', '5', 'U'):
            return F::BC5_UNORM;
        case fourCc('B', 'C', '5', 'S'):
            return F::BC5_SNORM;
        // Floating-point formats appear under their old numeric format codes.
        case 111:
            return F::R16_FLOAT;
        case 112:
            return F::R16G16_FLOAT;
        case 113:
            return F::R16G16B16A16_FLOAT;
        case 114:
            return F::R32_FLOAT;
        case 115:
            return F::R32G32_FLOAT;
        case 116:
            return F::R32G32B32A32_FLOAT;
        default:
            return 0;
        }
    }
    if ((h.pixelFlags & pixelRgb) && h.bitCount == 32) {
        const bool alpha = (h.pixelFlags & pixelAlphaPixels) != 0;
        // Masks apply to the little-endian 32-bit texel, so a red mask of 0x000000FF means red is
        // the first byte in memory, hence R8G8B8A8. With red at 0x00FF0000 the first byte is blue,
        // hence B8G8R8A8.
        if (hasMasks(h, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000))
            return F::R8G8B8A8_UNORM;
        if (hasMasks(h, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000))
            return F::B8G8R8A8_UNORM;
        // A zero alpha mask counts as the X8 format only if the header doesn't claim alpha; with
        // the alpha flag set the block is unsupported.
        if (hasMasks(h, 0x00FF0000, 0x0000FF00, 0x000000FF, 0) && !alpha)
            return F::B8G8R8X8_UNORM;
    }
    return 0;
}

// Counts the levels down to a size of 1, rounding down at each halving: 5 gives 5, 2, 1, so 3
// levels, and 16384 gives 15. Both 0 and 1 give 1.
uint32_t fullMipCount(uint32_t largest) {
    uint32_t levels = 1;
    while (largest > 1) {
        largest /= 2;
        ++levels;
    }
    return levels;
}

// Returns false in every case so that a check can record its reason and fail in a single return
// statement. A null problem drops the reason.
bool refuse(std::string* problem, std::string reason) {
    if (problem)
        *problem = std::move(reason);
    return false;
}

// Fills the shape of the texture from the headers: dimension, sizes, array and format.
bool describeClassic(const Header& h, TextureDescription& d, std::string* problem) {
    // Relies on the defaults in d: a texture that is neither a cube nor a volume keeps Texture2D,
    // depth 1 and arraySize 1.
    d.format = classicFormat(h);
    if (d.format == 0)
        return refuse(problem, "unsupported pixel format");
    // The cube flag is tested before the depth flag, so a header with both is described as a cube
    // and its depth is ignored.
    if (h.caps2 & caps2Cubemap) {
        if ((h.caps2 & caps2AllFaces) != caps2AllFaces)
            return refuse(problem, "cube map without all six faces");
        d.isCube = true;
        d.arraySize = 6;
    } else if (h.flags & flagDepth) {
        d.dimension = TextureDimension::Texture3D;
        d.depth = h.depth;
    }
    return true;
}

// The caller must have checked that the 20-byte block is present and must have set d.height, which
// the one-dimensional case reads. Width and height still come from the classic header.
bool describeExtended(std::span<const uint8_t> file, const Header& h, TextureDescription& d,
                      std::string* problem) {
    const size_t at = magicSize + headerSize;
    d.format = readU32(file, at);
    const uint32_t dimension = readU32(file, at + 4);
    const uint32_t misc = readU32(file, at + 8);
    const uint32_t arraySize = readU32(file, at + 12);
    if (!findFormat(d.format))
        return refuse(problem, "unsupported DXGI format " + std::to_string(d.format));
    if (arraySize == 0)
        return refuse(problem, "array size 0");
    switch (dimension) {
    case static_cast<uint32_t>(TextureDimension::Texture1D):
        if (d.height != 1)
            return refuse(problem, "one-dimensional texture with a height other than 1");
        d.dimension = TextureDimension::Texture1D;
        d.arraySize = arraySize;
        return true;
    case static_cast<uint32_t>(TextureDimension::Texture2D):
        d.isCube = (misc & miscTextureCube) != 0;
        // Tested by division before the multiplication below, which could otherwise wrap in 32
        // bits. 2048 / 6 is 341, so 341 cubes (2046 slices) pass and 342 are refused.
        if (d.isCube && arraySize > maxArraySlices / 6)
            return refuse(problem, "too many cube maps in the array");
        // The file counts whole cubes while the description counts 2D slices, so 2 cubes become
        // 12. The dimension is already Texture2D by default.
        d.arraySize = d.isCube ? arraySize * 6 : arraySize;
        return true;
    case static_cast<uint32_t>(TextureDimension::Texture3D):
        if (arraySize != 1)
            return refuse(problem, "volume texture with an array size other than 1");
        d.dimension = TextureDimension::Texture3D;
        // Depth is taken from the header for volumes alone; the other cases leave it at 1 whatever
        // the header says.
        d.depth = h.depth;
        return true;
    default:
        return refuse(problem, "unknown resource dimension " + std::to_string(dimension));
    }
}

// Must pass before layoutSubresources runs, since these bounds keep its loops, its reservation and
// its size arithmetic small.
bool checkLimits(const TextureDescription& d, uint32_t mipCount, std::string* problem) {
    if (d.width == 0 || d.height == 0 || d.depth == 0)
        return refuse(problem, "zero width, height or depth");
    const bool volume = d.dimension == TextureDimension::Texture3D;
    const uint32_t limit = volume ? maxVolumeSize : maxTextureSize;
    if (d.width > limit || d.height > limit || d.depth > limit)
        return refuse(problem, "texture larger than " + std::to_string(limit));
    if (d.arraySize > maxArraySlices)
        return refuse(problem, "more than " + std::to_string(maxArraySlices) + " array slices");
    if (d.isCube && d.width != d.height)
        return refuse(problem, "cube map faces are not square");
    // The longest side decides the length of the mip chain: 1024 x 256 allows 11 levels, although
    // the height reaches 1 after 9.
    const uint32_t largest = std::max({d.width, d.height, volume ? d.depth : 1u});
    if (mipCount > fullMipCount(largest))
        return refuse(problem, "more mip levels than the texture size allows");
    return true;
}

// Walks the data in file order, slice by slice and mip by mip, and refuses a file too short
// for it. Sizes are computed in 64 bits from limited dimensions, so nothing overflows.
bool layoutSubresources(TextureDescription& d, size_t dataOffset, size_t fileSize,
                        std::string* problem) {
    // Not null here: describeExtended refuses formats missing from the table, and classicFormat
    // picks only listed ones.
    const FormatInfo& info = *findFormat(d.format);
    uint64_t offset = dataOffset;
    d.subresources.reserve(static_cast<size_t>(d.arraySize) * d.mipLevels);
    for (uint32_t slice = 0; slice < d.arraySize; ++slice) {
        // Each slice starts again at full size, because the file stores a slice's whole mip chain
        // before the next slice.
        uint32_t w = d.width, h = d.height, depth = d.depth;
        for (uint32_t mip = 0; mip < d.mipLevels; ++mip) {
            uint64_t rowPitch, rows;
            if (info.blockCompressed) {
                // Partial blocks are rounded up to whole ones. A BC1 level 10 texels wide has (10
                // + 3) / 4 = 3 blocks of 4 * 2 = 8 bytes, so rows are 24 bytes apart; a 1 x 1
                // level still takes a full block.
                rowPitch = uint64_t{std::max(1u, (w + 3) / 4)} * info.bits * 2; // 16 texels
                rows = std::max(1u, (h + 3) / 4);
            } else {
                rowPitch = (uint64_t{w} * info.bits + 7) / 8;
                rows = h;
            }
            const uint64_t slicePitch = rowPitch * rows;
            const uint64_t size = slicePitch * depth;
            // The first test ensures that fileSize - size can't wrap below zero in the second.
            // Comparing this way also avoids forming offset + size.
            if (size > fileSize || offset > fileSize - size)
                return refuse(problem, "file is shorter than its header says");
            d.subresources.push_back({mip, slice, w, h, depth, static_cast<size_t>(rowPitch),
                                      static_cast<size_t>(slicePitch), static_cast<size_t>(offset),
                                      static_cast<size_t>(size)});
            offset += size;
            // Halving rounds down but stops at 1, so a 4 x 1 texture goes on as 2 x 1 and 1 x 1.
            // Depth shrinks as well, giving smaller volume levels fewer slices.
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
            depth = std::max(1u, depth / 2);
        }
    }
    return true;
}

} // namespace

uint32_t bitsPerTexel(uint32_t format) {
    const FormatInfo* info = findFormat(format);
    return info ? info->bits : 0;
}

// Also false for a format missing from the table, so false alone doesn't mean the format is
// supported.
bool isBlockCompressed(uint32_t format) {
    const FormatInfo* info = findFormat(format);
    return info && info->blockCompressed;
}

uint32_t srgbVariant(uint32_t format) {
    switch (format) {
    case F::R8G8B8A8_UNORM:
        return F::R8G8B8A8_UNORM_SRGB;
    case F::B8G8R8A8_UNORM:
        return F::B8G8R8A8_UNORM_SRGB;
    case F::B8G8R8X8_UNORM:
        return F::B8G8R8X8_UNORM_SRGB;
    case F::BC1_UNORM:
        return F::BC1_UNORM_SRGB;
    case F::BC2_UNORM:
        return F::BC2_UNORM_SRGB;
    case F::BC3_UNORM:
        return F::BC3_UNORM_SRGB;
    case F::BC7_UNORM:
        return F::BC7_UNORM_SRGB;
    // Formats without a twin, such as BC4 or the float formats, and those that are already sRGB
    // come back unchanged, so applying this twice does no more than applying it once.
    default:
        return format;
    }
}

std::optional<TextureDescription> parseDds(std::span<const uint8_t> file, bool forceSrgb,
                                           std::string* problem) {
    // Comes before the first readU32, which would otherwise read past the end of a short file.
    if (file.size() < magicSize + headerSize) {
        refuse(problem, "file is shorter than a DDS header");
        return std::nullopt;
    }
    if (readU32(file, 0) != fourCc('D', 'D', 'S', ' ')) {
        refuse(problem, "not a DDS file");
        return std::nullopt;
    }
    const Header h = readHeader(file);
    if (h.size != headerSize || h.pixelSize != 32) {
        refuse(problem, "malformed DDS header");
        return std::nullopt;
    }

    TextureDescription d;
    d.width = h.width;
    d.height = h.height;
    // The code DX10 in the pixel-format block announces the extension block, which then supplies
    // the format in place of the classic fields.
    const bool extended = (h.pixelFlags & pixelFourCc) && h.fourCc == fourCc('D', 'X', '1', '0');
    if (extended && file.size() < magicSize + headerSize + extensionSize) {
        refuse(problem, "file is shorter than its extension header");
        return std::nullopt;
    }
    const bool described =
        extended ? describeExtended(file, h, d, problem) : describeClassic(h, d, problem);
    // A header count of 0 means there is just the base level.
    d.mipLevels = std::max(1u, h.mipCount);
    if (!described || !checkLimits(d, d.mipLevels, problem))
        return std::nullopt;
    // Texel data begins at byte 128, or at byte 148 after an extension block.
    const size_t dataOffset = magicSize + headerSize + (extended ? extensionSize : 0);
    if (!layoutSubresources(d, dataOffset, file.size(), problem))
        return std::nullopt;
    // Can come after the layout because a format and its sRGB twin have the same bit count, so
    // pitches and offsets stay valid.
    if (forceSrgb)
        d.format = srgbVariant(d.format);
    return d;
}

std::optional<std::vector<uint8_t>> readBinaryFile(const std::string& path) {
    std::error_code error;
    // Opening a directory as a stream can succeed on Linux, so other kinds of path are turned away
    // first. The error_code overload reports a missing path without throwing.
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    // Opened at the end so that tellg gives the size; the seek below returns to the start before
    // reading.
    std::ifstream stream(path, std::ios::binary | std::ios::ate);
    if (!stream)
        return std::nullopt;
    const std::streamoff size = stream.tellg();
    if (size < 0)
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream.seekg(0);
    // A short read fails the stream and gives nothing rather than a partly filled buffer. An empty
    // file does succeed, with an empty vector.
    if (!stream.read(reinterpret_cast<char*>(bytes.data()), size))
        return std::nullopt;
    return bytes;
}

std::optional<DdsFile> loadDdsFile(const std::string& path, bool forceSrgb, std::string* problem) {
    std::optional<std::vector<uint8_t>> bytes = readBinaryFile(path);
    if (!bytes) {
        refuse(problem, "cannot read the file");
        return std::nullopt;
    }
    std::optional<TextureDescription> description = parseDds(*bytes, forceSrgb, problem);
    if (!description)
        return std::nullopt;
    // Subresources hold offsets, not pointers, so moving the byte vector leaves them valid.
    return DdsFile{std::move(*description), std::move(*bytes)};
}

} // namespace Vantor::Platform
