/*
 * Keeps the fields of a DDS file in a plain struct whose chained setters change a few of them, and
 * bytes() then writes them out in file order. Nothing is checked for consistency, so a
 * contradictory file can be built on purpose.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Writes DDS files field by field, so a test (or a fuzzing seed) states only what it changes.
// The default is a classic 4 x 4 RGBA8 texture with one level and its 64 bytes of data.
namespace Vantor::Testing {

// The first character goes into the lowest byte, so the code reads in order in the file. The array
// size admits only four-character literals.
constexpr uint32_t fourCc(const char (&code)[5]) {
    return static_cast<uint32_t>(code[0]) | static_cast<uint32_t>(code[1]) << 8 |
           static_cast<uint32_t>(code[2]) << 16 | static_cast<uint32_t>(code[3]) << 24;
}

struct Dds {
    uint32_t magic = fourCc("DDS ");
    uint32_t headerSize = 124;
    uint32_t flags = 0x1 | 0x2 | 0x4 | 0x1000;
    uint32_t height = 4, width = 4, depth = 0, mipCount = 1;
    uint32_t pixelSize = 32, pixelFlags = 0x41, pixelFourCc = 0, bitCount = 32;
    uint32_t masks[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
    uint32_t caps2 = 0;
    bool extended = false;
    uint32_t dxgiFormat = 0, dimension = 3, misc = 0, arraySize = 1;
    // The setters for format and size do not update this length; callers set it with data().
    size_t dataBytes = 64;

    Dds& fourCcFormat(uint32_t code) {
        pixelFlags = 0x4;
        pixelFourCc = code;
        return *this;
    }
    Dds& dx10(uint32_t format) {
        fourCcFormat(fourCc("DX10"));
        extended = true;
        dxgiFormat = format;
        return *this;
    }
    Dds& size(uint32_t w, uint32_t h, uint32_t mips = 1) {
        width = w, height = h, mipCount = mips;
        return *this;
    }
    Dds& data(size_t bytes) {
        dataBytes = bytes;
        return *this;
    }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        // Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02
        // 01.
        const auto put = [&](uint32_t v) {
            for (int s = 0; s < 32; s += 8)
                out.push_back(static_cast<uint8_t>(v >> s));
        };
        put(magic), put(headerSize), put(flags), put(height), put(width), put(0), put(depth);
        put(mipCount);
        for (int i = 0; i < 11; ++i)
            put(0);
        put(pixelSize), put(pixelFlags), put(pixelFourCc), put(bitCount);
        for (uint32_t m : masks)
            put(m);
        put(0x1000), put(caps2), put(0), put(0), put(0);
        // The words so far make 128 bytes; these five bring the header to 148.
        if (extended)
            put(dxgiFormat), put(dimension), put(misc), put(arraySize), put(0);
        for (size_t i = 0; i < dataBytes; ++i)
            out.push_back(static_cast<uint8_t>(i * 7));
        return out;
    }
};

// The data still covers one face, so a complete cube needs data(6 * 64).
inline Dds cube() {
    Dds d;
    d.caps2 = 0x200 | 0xFC00;
    return d;
}

inline Dds volume(uint32_t depth) {
    Dds d;
    d.flags |= 0x800000;
    d.depth = depth;
    return d;
}

} // namespace Vantor::Testing
