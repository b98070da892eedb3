/*
 * Checks the DDS reader on files made in memory by the builder, and the file loader on files in a
 * temporary folder. Tables pair each built file with the expected description or with a fragment
 * of the expected error. The accepted files also have their subresource offsets followed through
 * the whole data, so a wrong size in one level shows up in the next offset. The refused files are
 * mostly a valid file with one or two fields changed.
 */
#include "platform/toolkit/dds.h"

#include "platform/toolkit/dds_builder.h"

#include "support/test_application.h"

#include <gtest/gtest.h>

namespace Vantor::Platform {
namespace {

using Testing::cube;
using Testing::Dds;
using Testing::fourCc;
using Testing::volume;

namespace F = TextureFormat;

size_t totalSize(const TextureDescription& d) {
    size_t total = 0;
    for (const TextureSubresource& s : d.subresources)
        total += s.size;
    return total;
}

// The array size is the one the reader reports, where each cube face counts as a slice: one cube
// map gives 6.
struct FormatCase {
    const char* name;
    Dds file;
    uint32_t format;
    uint32_t mipLevels, arraySize;
    size_t dataSize;
};

TEST(DdsReader, DescribesEachSupportedLayout) {
    // Data sizes follow the mip chain. RGBA8 at 4 x 4 takes 64 + 16 + 4 = 84 bytes. Block formats
    // round each side up to whole 4 x 4 blocks, so DXT1 at 5 x 3 needs two blocks of 8 bytes, then
    // one block for each smaller level. A volume also halves its depth: 256 + 32 + 4 = 292.
    const FormatCase cases[] = {
        {"classic RGBA8 with mips", Dds().size(4, 4, 3).data(84), F::R8G8B8A8_UNORM, 3, 1, 84},
        {"classic BGRA8",
         [] {
             Dds d;
             // Swapping the red and blue masks is all that tells BGRA from RGBA in a classic
             // header.
             d.masks[0] = 0xFF0000, d.masks[2] = 0xFF;
             return d;
         }(),
         F::B8G8R8A8_UNORM, 1, 1, 64},
        {"classic BGRX8",
         [] {
             Dds d;
             // The flags lose their alpha bit and the fourth mask is zero, so the last byte of a
             // texel is unused and the format is X8.
             d.pixelFlags = 0x40;
             d.masks[0] = 0xFF0000, d.masks[2] = 0xFF, d.masks[3] = 0;
             return d;
         }(),
         F::B8G8R8X8_UNORM, 1, 1, 64},
        {"DXT1, full chain", Dds().fourCcFormat(fourCc("DXT1")).size(8, 8, 4).data(56),
         F::BC1_UNORM, 4, 1, 32 + 8 + 8 + 8},
        {"DXT3", Dds().fourCcFormat(fourCc("DXT3")).data(16), F::BC2_UNORM, 1, 1, 16},
        {"DXT5", Dds().fourCcFormat(fourCc("DXT5")).data(16), F::BC3_UNORM, 1, 1, 16},
        {"ATI1", Dds().fourCcFormat(fourCc("ATI1")).data(8), F::BC4_UNORM, 1, 1, 8},
        {"BC5S", Dds().fourCcFormat(fourCc("BC5S")).data(16), F::BC5_SNORM, 1, 1, 16},
        {"BC1 with sides not multiples of 4",
         Dds().fourCcFormat(fourCc("DXT1")).size(5, 3, 3).data(32), F::BC1_UNORM, 3, 1, 16 + 8 + 8},
        {"half-float code", Dds().fourCcFormat(113).data(128), F::R16G16B16A16_FLOAT, 1, 1, 128},
        {"float code", Dds().fourCcFormat(116).data(256), F::R32G32B32A32_FLOAT, 1, 1, 256},
        {"R16 float code", Dds().fourCcFormat(111).data(32), F::R16_FLOAT, 1, 1, 32},
        {"extended BC7 sRGB", Dds().dx10(F::BC7_UNORM_SRGB).size(8, 8, 2).data(80),
         F::BC7_UNORM_SRGB, 2, 1, 64 + 16},
        {"extended BC6H", Dds().dx10(F::BC6H_UF16).data(16), F::BC6H_UF16, 1, 1, 16},
        {"extended RGB32F, odd size", Dds().dx10(F::R32G32B32_FLOAT).size(3, 3, 2).data(120),
         F::R32G32B32_FLOAT, 2, 1, 108 + 12},
        {"extended R32F", Dds().dx10(F::R32_FLOAT).data(64), F::R32_FLOAT, 1, 1, 64},
        {"mip count 0 means one level", Dds().size(4, 4, 0), F::R8G8B8A8_UNORM, 1, 1, 64},
        {"classic cube map", cube().size(4, 4, 2).data(480), F::R8G8B8A8_UNORM, 2, 6, 6 * 80},
        {"extended cube array",
         [] {
             Dds d = Dds().dx10(F::B8G8R8A8_UNORM);
             // In an extended header the array size counts whole cubes: 2 cubes become 12 slices
             // of 64 bytes, 768 in all.
             d.misc = 4, d.arraySize = 2;
             return d.data(768);
         }(),
         F::B8G8R8A8_UNORM, 1, 12, 12 * 64},
        {"extended 2D array",
         [] {
             Dds d = Dds().dx10(F::R8G8B8A8_UNORM);
             d.arraySize = 3;
             return d.data(192);
         }(),
         F::R8G8B8A8_UNORM, 1, 3, 192},
        {"classic volume", volume(4).size(4, 4, 3).data(292), F::R8G8B8A8_UNORM, 3, 1,
         256 + 32 + 4},
        {"extended 1D",
         [] {
             Dds d = Dds().dx10(F::R16G16_FLOAT).size(8, 1, 4);
             // The default dimension is 3, so a 1D texture must set its own. Widths 8, 4, 2 and 1
             // at 4 bytes a texel take 60 bytes.
             d.dimension = 2;
             return d.data(60);
         }(),
         F::R16G16_FLOAT, 4, 1, 32 + 16 + 8 + 4},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string problem;
        const std::vector<uint8_t> bytes = c.file.bytes();
        const std::optional<TextureDescription> d = parseDds(bytes, false, &problem);
        // Stops the test at the first refused file, since the checks below read the description.
        ASSERT_TRUE(d) << problem;
        EXPECT_EQ(d->format, c.format);
        EXPECT_EQ(d->mipLevels, c.mipLevels);
        EXPECT_EQ(d->arraySize, c.arraySize);
        // The depth of a volume does not multiply the count: its slices belong to one subresource
        // per mip level.
        EXPECT_EQ(d->subresources.size(), size_t{c.mipLevels} * c.arraySize);
        EXPECT_EQ(totalSize(*d), c.dataSize);
        // The subresources tile the data without gaps, in slice-then-mip order.
        size_t offset = c.file.extended ? 148 : 128;
        for (size_t i = 0; i < d->subresources.size(); ++i) {
            const TextureSubresource& s = d->subresources[i];
            EXPECT_EQ(s.offset, offset);
            // All levels of one slice come before the next slice. With two levels, index 3 is
            // level 1 of slice 1.
            EXPECT_EQ(s.mipLevel, i % c.mipLevels);
            EXPECT_EQ(s.arraySlice, i / c.mipLevels);
            EXPECT_EQ(s.size, s.slicePitch * s.depth);
            offset += s.size;
        }
    }
}

TEST(DdsReader, MipSizesHalveDownToOneTexel) {
    // The four levels need 256 + 32 + 8 + 4 = 300 bytes, so this file also shows that surplus data
    // is accepted.
    const std::optional<TextureDescription> d =
        parseDds(volume(4).size(8, 2, 4).data(560).bytes(), false);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->dimension, TextureDimension::Texture3D);
    // Each side halves on its own and stops at 1, so height 2 reaches 1 while the width still
    // shrinks.
    const uint32_t expected[4][3] = {{8, 2, 4}, {4, 1, 2}, {2, 1, 1}, {1, 1, 1}};
    for (size_t mip = 0; mip < 4; ++mip) {
        const TextureSubresource& s = d->subresources[mip];
        EXPECT_EQ(s.width, expected[mip][0]);
        EXPECT_EQ(s.height, expected[mip][1]);
        EXPECT_EQ(s.depth, expected[mip][2]);
        EXPECT_EQ(s.rowPitch, s.width * 4u);
    }
    const std::optional<TextureDescription> bc =
        parseDds(Dds().dx10(F::BC3_UNORM).size(8, 8, 2).data(80).bytes(), false);
    ASSERT_TRUE(bc);
    EXPECT_EQ(bc->subresources[0].rowPitch, 32u); // two blocks of 16 bytes
    // The second level is 4 x 4, a single block of 16 bytes.
    EXPECT_EQ(bc->subresources[1].rowPitch, 16u);
}

TEST(DdsReader, ForceSrgbTurnsColourFormatsIntoTheirTwins) {
    // The last three rows map to themselves: one format is already sRGB and the other two have no
    // sRGB twin.
    const std::pair<uint32_t, uint32_t> twins[] = {
        {F::R8G8B8A8_UNORM, F::R8G8B8A8_UNORM_SRGB},
        {F::B8G8R8A8_UNORM, F::B8G8R8A8_UNORM_SRGB},
        {F::B8G8R8X8_UNORM, F::B8G8R8X8_UNORM_SRGB},
        {F::BC1_UNORM, F::BC1_UNORM_SRGB},
        {F::BC2_UNORM, F::BC2_UNORM_SRGB},
        {F::BC3_UNORM, F::BC3_UNORM_SRGB},
        {F::BC7_UNORM, F::BC7_UNORM_SRGB},
        {F::BC7_UNORM_SRGB, F::BC7_UNORM_SRGB},
        {F::BC5_UNORM, F::BC5_UNORM},
        {F::R16G16B16A16_FLOAT, F::R16G16B16A16_FLOAT},
    };
    for (const auto& [linear, srgb] : twins) {
        SCOPED_TRACE(linear);
        // 256 bytes are enough for a 4 x 4 level in each of these formats, so the length cannot
        // cause a refusal.
        const std::vector<uint8_t> bytes = Dds().dx10(linear).data(256).bytes();
        EXPECT_EQ(parseDds(bytes, true)->format, srgb);
        EXPECT_EQ(parseDds(bytes, false)->format, linear);
    }
    // The switch also applies to a format derived from the masks of a classic header.
    EXPECT_EQ(parseDds(Dds().bytes(), true)->format, F::R8G8B8A8_UNORM_SRGB);
}

// The problem text is a fragment to search for, so the rest of the reader's message may change
// freely.
struct BrokenCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* problem;
};

// Takes its own copy, so shortening it leaves the caller's bytes alone.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

TEST(DdsReader, RefusesBrokenAndLyingFiles) {
    // Oversized data in some rows keeps the length check from hiding the intended error. A 4 x 4
    // texture allows three levels (4, 2, 1), so four are refused even with 1000 bytes present.
    const BrokenCase cases[] = {
        {"empty", {}, "shorter than a DDS header"},
        {"one byte short of a header", cut(Dds().bytes(), 127), "shorter than a DDS header"},
        {"wrong magic",
         [] {
             Dds d;
             d.magic = fourCc("DDT ");
             return d.bytes();
         }(),
         "not a DDS"},
        {"header size",
         [] {
             Dds d;
             d.headerSize = 100;
             return d.bytes();
         }(),
         "malformed"},
        {"pixel format size",
         [] {
             Dds d;
             d.pixelSize = 0;
             return d.bytes();
         }(),
         "malformed"},
        {"unknown four-character code", Dds().fourCcFormat(fourCc("XYZW")).bytes(), "unsupported"},
        {"24-bit RGB",
         [] {
             Dds d;
             d.bitCount = 24;
             return d.bytes();
         }(),
         "unsupported"},
        {"RGBX masks in the wrong order",
         [] {
             Dds d;
             // This is the BGRX case above without the swapped masks; DXGI has no RGBX8
             // counterpart to map it to.
             d.pixelFlags = 0x40;
             d.masks[3] = 0;
             return d.bytes();
         }(),
         "unsupported"},
        {"zero width", Dds().size(0, 4).bytes(), "zero"},
        {"zero-depth volume", volume(0).bytes(), "zero"},
        {"oversized", Dds().size(16385, 1).bytes(), "larger"},
        {"oversized volume", volume(2049).size(1, 1).data(4 * 2049).bytes(), "larger"},
        {"more mips than the size allows", Dds().size(4, 4, 4).data(1000).bytes(), "mip levels"},
        {"mip count far beyond", Dds().size(4, 4, 0xFFFFFFFF).bytes(), "mip levels"},
        {"cube without all faces",
         [] {
             Dds d = cube();
             // Sets one of the six face bits. The 400 bytes would cover all six faces (384), so
             // the missing faces are what gets reported.
             d.caps2 = 0x200 | 0x400;
             return d.data(400).bytes();
         }(),
         "six faces"},
        {"cube with oblong faces", cube().size(4, 2).data(400).bytes(), "square"},
        {"extension header cut off", cut(Dds().dx10(F::R8G8B8A8_UNORM).bytes(), 140), "extension"},
        {"extended format not supported", Dds().dx10(45).bytes(), "unsupported DXGI format 45"},
        {"extended format 0", Dds().dx10(0).bytes(), "unsupported DXGI format 0"},
        {"array size 0",
         [] {
             Dds d = Dds().dx10(F::R8G8B8A8_UNORM);
             d.arraySize = 0;
             return d.bytes();
         }(),
         "array size 0"},
        {"array too large",
         [] {
             Dds d = Dds().dx10(F::R8G8B8A8_UNORM);
             // The limit lies between 2048, which passes this check in the huge texture below, and
             // 4096.
             d.arraySize = 4096;
             return d.bytes();
         }(),
         "array slices"},
        {"cube array too large",
         [] {
             Dds d = Dds().dx10(F::R8G8B8A8_UNORM);
             // Six faces times 0x80000000 is a multiple of 2^32, so a 32-bit product would wrap to
             // 0. The cube count has to be refused without trusting that product.
             d.misc = 4, d.arraySize = 0x80000000u;
             return d.bytes();
         }(),
         "cube maps"},
        {"unknown dimension",
         [] {
             Dds d = Dds().dx10(F::R8G8B8A8_UNORM);
             d.dimension = 5;
             return d.bytes();
         }(),
         "dimension"},
        {"volume array",
         [] {
             Dds d = Dds().dx10(F::R8G8B8A8_UNORM);
             // A volume cannot be an array. The depth is set to 1 so that a zero depth is not the
             // complaint.
             d.dimension = 4, d.depth = 1, d.arraySize = 2;
             return d.bytes();
         }(),
         "array size"},
        {"1D with height",
         [] {
             Dds d = Dds().dx10(F::R8G8B8A8_UNORM);
             // The default height of 4 stays in place, but a 1D texture must have height 1.
             d.dimension = 2;
             return d.bytes();
         }(),
         "height"},
        {"data one byte short", Dds().size(4, 4, 3).data(83).bytes(), "shorter than its header"},
        {"cube data short of the last face", cube().data(6 * 64 - 1).bytes(),
         "shorter than its header"},
        {"huge texture, tiny file",
         [] {
             // The largest level takes 16384 * 16384 * 16 = 2^32 bytes, which wraps to 0 in 32
             // bits. Sizes must be summed in a wider type, or the 16 bytes of data could seem
             // enough. A side of 2^14 allows 15 levels, so the mip count is valid.
             Dds d = Dds().dx10(F::R32G32B32A32_FLOAT).size(16384, 16384, 15);
             d.arraySize = 2048;
             return d.data(16).bytes();
         }(),
         "shorter than its header"},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string problem;
        // A refusal has to leave its reason in the string, which the search below depends on.
        EXPECT_FALSE(parseDds(c.bytes, false, &problem));
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
}

TEST(DdsReader, LoadsFilesAndReportsUnreadableOnes) {
    Testing::TempFolder folder;
    const std::vector<uint8_t> bytes = Dds().size(4, 4, 3).data(84).bytes();
    // Building the string from a range keeps the zero bytes; a C string would end at the first
    // one.
    Testing::writeFile(folder / "a.dds", std::string(bytes.begin(), bytes.end()));

    std::string problem;
    const std::optional<DdsFile> file = loadDdsFile((folder / "a.dds").string(), true, &problem);
    ASSERT_TRUE(file) << problem;
    // The loaded file keeps its header as well, so subresource offsets count from the start of
    // these bytes.
    EXPECT_EQ(file->bytes, bytes);
    EXPECT_EQ(file->description.format, F::R8G8B8A8_UNORM_SRGB);
    const TextureSubresource& last = file->description.subresources.back();
    // The last level ends exactly at the end of the file: 128 + 84 = 212.
    EXPECT_EQ(last.offset + last.size, bytes.size());

    EXPECT_FALSE(loadDdsFile((folder / "missing.dds").string(), false, &problem));
    EXPECT_EQ(problem, "cannot read the file");
    // A folder exists but cannot be read as a file, so it must give the same message as a missing
    // path.
    EXPECT_FALSE(loadDdsFile(folder.path().string(), false, &problem)); // a folder
    EXPECT_EQ(problem, "cannot read the file");
}

} // namespace
} // namespace Vantor::Platform
