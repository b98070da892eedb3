/*
 * Round trips through temporary files check the image loader: stb writes a small picture,
 * loadImageFile reads it back, and size, format and pixels are compared with the source. Formats
 * that keep every bit are compared exactly, JPEG and HDR within a tolerance. The last test hands
 * damaged or unwanted bytes straight to decodeImage and expects no image together with a reason in
 * the problem string.
 */
#include "platform/toolkit/image_file.h"

#include "support/test_application.h"

#include <stb/stb_image_write.h>

#include <gtest/gtest.h>

#include <cstring>

namespace Vantor::Platform {
namespace {

namespace F = TextureFormat;

// A 3 x 2 image with distinct texels, rows from the top.
const uint8_t rgba[3 * 2 * 4] = {
    255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 255, 200, 150, 100, 255, 1, 2, 3, 4,
};

std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
    // Each char converts to uint8_t modulo 256, so bytes above 127 keep their bit pattern whether
    // char is signed or not.
    const std::string text = Testing::readFile(path);
    return {text.begin(), text.end()};
}

class ImageFileTest : public ::testing::Test {
protected:
    // Returned by value: in the stb calls below the temporary string behind c_str() lives until
    // the whole expression ends, so the pointer stays valid for the write.
    std::string path(const char* name) const { return (folder / name).string(); }
    Testing::TempFolder folder;
};

TEST_F(ImageFileTest, DecodesLosslessFormatsExactly) {
    // The last argument is the row stride in bytes, 3 texels of 4 bytes; the TGA and BMP writers
    // take packed rows and need none.
    ASSERT_TRUE(stbi_write_png(path("a.png").c_str(), 3, 2, 4, rgba, 12));
    ASSERT_TRUE(stbi_write_tga(path("a.tga").c_str(), 3, 2, 4, rgba));
    ASSERT_TRUE(stbi_write_bmp(path("a.bmp").c_str(), 3, 2, 4, rgba));
    for (const char* name : {"a.png", "a.tga", "a.bmp"}) {
        SCOPED_TRACE(name);
        std::string problem;
        const std::optional<ImageFile> image = loadImageFile(path(name), false, &problem);
        ASSERT_TRUE(image) << problem;
        EXPECT_EQ(image->width, 3u);
        EXPECT_EQ(image->height, 2u);
        EXPECT_EQ(image->format, F::R8G8B8A8_UNORM);
        EXPECT_EQ(image->pixels, std::vector<uint8_t>(std::begin(rgba), std::end(rgba)));
    }
}

TEST_F(ImageFileTest, ForceSrgbAndTheSingleSubresource) {
    ASSERT_TRUE(stbi_write_png(path("a.png").c_str(), 3, 2, 4, rgba, 12));
    const std::optional<ImageFile> image = loadImageFile(path("a.png"), true);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format, F::R8G8B8A8_UNORM_SRGB);
    const TextureDescription d = image->description();
    EXPECT_EQ(d.format, F::R8G8B8A8_UNORM_SRGB);
    EXPECT_EQ(d.mipLevels, 1u);
    ASSERT_EQ(d.subresources.size(), 1u);
    // Rows are packed: 3 texels of 4 bytes give 12, and two such rows make up the 24 bytes of the
    // only subresource.
    EXPECT_EQ(d.subresources[0].rowPitch, 12u);
    EXPECT_EQ(d.subresources[0].offset, 0u);
    EXPECT_EQ(d.subresources[0].size, image->pixels.size());
}

TEST_F(ImageFileTest, DecodesJpegAndRgbInputs) {
    // JPEG is lossy, so one flat colour is used, which leaves no edges to smear and keeps the
    // error within 4 steps. The source has three channels, and the loader must supply 255 as the
    // fourth.
    std::vector<uint8_t> flat(16 * 16 * 3);
    for (size_t i = 0; i < flat.size(); i += 3)
        flat[i] = 200, flat[i + 1] = 100, flat[i + 2] = 50;
    ASSERT_TRUE(stbi_write_jpg(path("a.jpg").c_str(), 16, 16, 3, flat.data(), 95));
    const std::optional<ImageFile> image = loadImageFile(path("a.jpg"), false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 16u);
    EXPECT_EQ(image->pixels.size(), 16u * 16 * 4);
    EXPECT_NEAR(image->pixels[0], 200, 4);
    EXPECT_NEAR(image->pixels[1], 100, 4);
    EXPECT_NEAR(image->pixels[2], 50, 4);
    EXPECT_EQ(image->pixels[3], 255);
}

TEST_F(ImageFileTest, DecodesHdrToLinearFloats) {
    const float texels[2 * 3] = {4.0f, 0.5f, 0.25f, 0.0f, 1.0f, 100.0f};
    ASSERT_TRUE(stbi_write_hdr(path("a.hdr").c_str(), 2, 1, 3, texels));
    const std::optional<ImageFile> image = loadImageFile(path("a.hdr"), true);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format, F::R32G32B32A32_FLOAT); // no sRGB twin for floats
    // Two texels of four 4-byte floats make a row of 32 bytes, and with a single row that is the
    // whole image too.
    EXPECT_EQ(image->rowPitch(), 32u);
    ASSERT_EQ(image->pixels.size(), 32u);
    float decoded[8];
    std::memcpy(decoded, image->pixels.data(), sizeof decoded);
    // The file holds no alpha, so a 1 is expected after each three colour values.
    const float expected[8] = {4.0f, 0.5f, 0.25f, 1.0f, 0.0f, 1.0f, 100.0f, 1.0f};
    // HDR texels share one exponent among 8-bit channels, so small values next to a large one are
    // stored coarsely; beside 100 the step is 0.5. The fixed 1e-3 keeps the tolerance above zero
    // where the expected value is 0.
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(decoded[i], expected[i], expected[i] * 0.01f + 1e-3f) << i;
}

TEST_F(ImageFileTest, RefusesWhatItCannotOrShouldNotDecode) {
    ASSERT_TRUE(stbi_write_png(path("a.png").c_str(), 3, 2, 4, rgba, 12));
    const std::vector<uint8_t> png = fileBytes(folder / "a.png");
    std::vector<uint8_t> wide = png;
    // The PNG signature takes 8 bytes, the chunk's length and type 8 more, so the big-endian width
    // starts at byte 16: 0x4E * 256 + 0x21 = 20001.
    wide[16] = 0, wide[17] = 0, wide[18] = 0x4E, wide[19] = 0x21; // IHDR width 20001
    const std::string gif = "GIF89a\x01\x00\x01\x00\x80\x00\x00";

    // Forty bytes of the PNG keep the signature and the complete 33-byte header part, so the
    // truncated case fails only in the data that follows.
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"empty", {}},
        {"garbage", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"truncated PNG", std::vector<uint8_t>(png.begin(), png.begin() + 40)},
        {"too wide", wide},
        {"GIF", std::vector<uint8_t>(gif.begin(), gif.end())},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        std::string problem;
        EXPECT_FALSE(decodeImage(bytes, false, &problem));
        EXPECT_FALSE(problem.empty());
    }
    std::string problem;
    EXPECT_FALSE(loadImageFile(path("missing.png"), false, &problem));
    EXPECT_EQ(problem, "cannot read the file");
}

} // namespace
} // namespace Vantor::Platform
