/*
 * Writes an RGBA8 texture with its mip levels as a DDS file. headerBytes describes the largest
 * level and the number of levels, and writeDds appends the texels of each level in the order
 * given. `mips` must therefore start with the largest level and must not be empty.
 */
#include "dds_writer.h"

#include <cstdint>
#include <fstream>

namespace AssetGen {

namespace {

constexpr uint32_t flagCaps = 0x1, flagHeight = 0x2, flagWidth = 0x4, flagPitch = 0x8;
constexpr uint32_t flagPixelFormat = 0x1000, flagMipCount = 0x20000;
constexpr uint32_t pixelAlpha = 0x1, pixelFourCc = 0x4, pixelRgb = 0x40;
constexpr uint32_t capsComplex = 0x8, capsTexture = 0x1000, capsMipmap = 0x400000;
constexpr uint32_t formatR8G8B8A8Unorm = 28;
constexpr uint32_t dimensionTexture2D = 3;

// Emits the low byte first whatever the machine's own byte order, so 0x20000 becomes 00 00 02 00.
void put(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t fourCc(char a, char b, char c, char d) {
    // The first character goes in the lowest byte, so put() writes the four in reading order.
    return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 |
           static_cast<uint32_t>(c) << 16 | static_cast<uint32_t>(d) << 24;
}

std::vector<uint8_t> headerBytes(const std::vector<Image>& mips, DdsHeader header) {
    const Image& top = mips.front();
    std::vector<uint8_t> out;
    put(out, fourCc('D', 'D', 'S', ' '));
    // The header size, which leaves out the four bytes of the magic word before it.
    put(out, 124);
    put(out, flagCaps | flagHeight | flagWidth | flagPitch | flagPixelFormat | flagMipCount);
    put(out, static_cast<uint32_t>(top.height));
    put(out, static_cast<uint32_t>(top.width));
    // Bytes per row: a width of 512 gives 2048.
    put(out, static_cast<uint32_t>(top.width) * 4); // pitch of the top level
    put(out, 0);                                    // depth
    put(out, static_cast<uint32_t>(mips.size()));
    for (int i = 0; i < 11; ++i)
        put(out, 0); // reserved
    // Pixel format block.
    put(out, 32);
    if (header == DdsHeader::Legacy) {
        put(out, pixelRgb | pixelAlpha);
        put(out, 0);
        put(out, 32);
        // Masks for red, green, blue and alpha. Read as a little-endian word, a texel has red in
        // its lowest byte, which matches the order writeDds pushes.
        put(out, 0x000000FF), put(out, 0x0000FF00), put(out, 0x00FF0000), put(out, 0xFF000000);
    } else {
        put(out, pixelFourCc);
        put(out, fourCc('D', 'X', '1', '0'));
        // Bit count and masks are unused with a four-character code, but their places must be
        // filled to keep the block at 32 bytes.
        for (int i = 0; i < 5; ++i)
            put(out, 0);
    }
    put(out, capsTexture | (mips.size() > 1 ? capsMipmap | capsComplex : 0));
    for (int i = 0; i < 4; ++i)
        put(out, 0); // caps2, caps3, caps4, reserved
    // These five words follow the main header only when the code above is DX10, so the texels
    // start at byte 148 instead of 128.
    if (header == DdsHeader::Extended) {
        put(out, formatR8G8B8A8Unorm);
        put(out, dimensionTexture2D);
        put(out, 0); // misc flags
        put(out, 1); // array size
        put(out, 0); // misc flags 2: alpha mode unknown
    }
    return out;
}

} // namespace

bool writeDds(const std::string& path, const std::vector<Image>& mips, DdsHeader header) {
    std::vector<uint8_t> bytes = headerBytes(mips, header);
    // Levels are packed without padding: a 4 x 4 texture with its full chain takes 64 + 16 + 4 =
    // 84 bytes.
    for (const Image& level : mips) {
        for (const Rgba& texel : level.texels) {
            bytes.push_back(texel.r);
            bytes.push_back(texel.g);
            bytes.push_back(texel.b);
            bytes.push_back(texel.a);
        }
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

} // namespace AssetGen
