// The comparison behind the golden images: what counts as a differing pixel, the difference
// sheet, and what a failure says.

#include "support/golden_image.h"
#include "support/test_application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace Vantor::Testing;

namespace {

// Pixels are three bytes with no alpha. The cast to size_t comes first so that the product is not
// computed in int.
RgbImage filled(int width, int height, uint8_t value) {
    return {width, height, std::vector<uint8_t>(size_t(width) * height * 3, value)};
}

// Rows are stored top to bottom without padding: in a 4x2 image, pixel (3, 1) starts at byte (1 *
// 4 + 3) * 3 = 21. Nothing checks the range, so x and y must lie inside the image.
void setPixel(RgbImage& image, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* pixel = image.pixels.data() + (size_t(y) * image.width + x) * 3;
    pixel[0] = r;
    pixel[1] = g;
    pixel[2] = b;
}

} // namespace

TEST(GoldenImage, APixelDiffersWhenOneChannelIsBeyondTheTolerance) {
    const RgbImage reference = filled(4, 2, 100);
    RgbImage image = reference;
    setPixel(image, 0, 0, 104, 100, 100); // at the tolerance
    setPixel(image, 1, 0, 100, 95, 100);  // one beyond, downwards
    setPixel(image, 3, 1, 100, 100, 200);
    // A difference of 4 is within the tolerance of 4, while 5 and 100 are beyond it, which leaves
    // two pixels. At tolerance 0 the first pixel counts as well.
    EXPECT_EQ(countDifferingPixels(reference, image, 4), 2);
    EXPECT_EQ(countDifferingPixels(reference, image, 0), 3);
    EXPECT_EQ(countDifferingPixels(reference, reference, 0), 0);
    // Both images hold 8 pixels with identical bytes, so this passes only if width and height are
    // compared rather than the buffers alone; a mismatch counts all 8 pixels.
    EXPECT_EQ(countDifferingPixels(reference, filled(2, 4, 100), 4), 8) << "another size";
}

TEST(GoldenImage, SheetShowsReferenceNewAndAmplifiedDifference) {
    const RgbImage reference = filled(2, 1, 50);
    RgbImage image = reference;
    setPixel(image, 1, 0, 53, 50, 250);
    const RgbImage sheet = sideBySideDifference(reference, image);
    // Three panels of the input width: columns 0 and 1 are the reference, 2 and 3 the new image, 4
    // and 5 the difference.
    ASSERT_EQ(sheet.width, 6);
    ASSERT_EQ(sheet.height, 1);
    EXPECT_EQ(sheet.at(1, 0)[0], 50);  // reference
    EXPECT_EQ(sheet.at(3, 0)[2], 250); // new
    EXPECT_EQ(sheet.at(4, 0)[0], 0);   // no difference
    // The red channel differs by 53 - 50 = 3 and is multiplied by 16; the blue difference of 200
    // would give 3200 and is held at 255.
    EXPECT_EQ(sheet.at(5, 0)[0], 48);  // 3, amplified
    EXPECT_EQ(sheet.at(5, 0)[2], 255); // saturated

    // Without a reference the first panel is black, and the new image keeps its place in the
    // middle.
    const RgbImage alone = sideBySideDifference(std::nullopt, image);
    EXPECT_EQ(alone.at(1, 0)[0], 0);
    EXPECT_EQ(alone.at(3, 0)[2], 250);
}

TEST(GoldenImage, PngRoundTripKeepsEveryByte) {
    TempFolder folder;
    RgbImage image = filled(3, 2, 7);
    setPixel(image, 2, 1, 1, 2, 3);
    ASSERT_TRUE(writePng(folder / "image.png", image));
    const auto read = readPng(folder / "image.png");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->width, 3);
    EXPECT_EQ(read->pixels, image.pixels);
    // A file that is missing gives an empty result, which callers can test.
    EXPECT_FALSE(readPng(folder / "missing.png"));
}

TEST(GoldenImage, ViewWithoutReferenceFailsNamingItAndItsDifferenceImage) {
    unsetenv("VANTOR_GOLDEN_REFRESH"); // a refresh would store the image as the reference
    const std::string view = "golden_image_test_without_reference";
    // A file left by an earlier run would satisfy the existence check below even if this
    // comparison wrote nothing.
    std::filesystem::remove(goldenDifferencePath(view));
    const auto result = matchesGolden(view, filled(4, 4, 9));
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("golden view '" + view + "'"), std::string::npos) << message;
    EXPECT_NE(message.find("scripts/golden"), std::string::npos) << message;
    EXPECT_NE(message.find(goldenDifferencePath(view).string()), std::string::npos) << message;
    EXPECT_TRUE(std::filesystem::exists(goldenDifferencePath(view)));
    std::filesystem::remove(goldenDifferencePath(view));
}
