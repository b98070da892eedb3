/*
 * Compares a rendered picture with a stored PNG and reports the result as a gtest assertion.
 * `matchesGolden` drives the rest: it loads the reference, counts the pixels beyond the tolerance
 * and, on a mismatch, writes a sheet that shows both pictures and their amplified difference. In
 * refresh mode it writes the sheet and replaces the reference instead of judging. Pixels are
 * packed RGB throughout, three bytes each without row padding, which the offset arithmetic and the
 * PNG calls rely on.
 */
#include "support/golden_image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Vantor::Testing {
namespace {

// Differences within the tolerance stay visible, larger ones saturate.
constexpr int differenceGain = 16;

// Exactly "1" turns refreshing on; an unset variable, "0" or "true" leaves the comparison in
// force.
bool refreshRequested() {
    const char* value = std::getenv("VANTOR_GOLDEN_REFRESH");
    return value && std::strcmp(value, "1") == 0;
}

bool sameSize(const RgbImage& a, const RgbImage& b) {
    return a.width == b.width && a.height == b.height;
}

// Takes the worst channel, not a sum: (10, 20, 30) against (12, 20, 25) gives 5.
int largestChannelDifference(const uint8_t* a, const uint8_t* b) {
    int largest = 0;
    for (int c = 0; c < 3; ++c)
        largest = std::max(largest, std::abs(int(a[c]) - int(b[c])));
    return largest;
}

// `left` is in pixels. Nothing is clipped, so the target must be at least as high as the source
// and at least `left + source.width` wide.
void copyPanel(RgbImage& target, const RgbImage& source, int left) {
    for (int y = 0; y < source.height; ++y)
        std::memcpy(target.pixels.data() + (size_t(y) * target.width + left) * 3, source.at(0, y),
                    size_t(source.width) * 3);
}

std::string sizeText(const RgbImage& image) {
    return std::to_string(image.width) + "x" + std::to_string(image.height);
}

} // namespace

// The final 3 makes stb convert to RGB whatever the file holds; `channels` receives the file's own
// count and is not used. A file that is missing or cannot be decoded gives an empty optional.
std::optional<RgbImage> readPng(const std::filesystem::path& path) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
    if (!pixels)
        return std::nullopt;
    RgbImage image{width, height,
                   std::vector<uint8_t>(pixels, pixels + size_t(width) * height * 3)};
    stbi_image_free(pixels);
    return image;
}

bool writePng(const std::filesystem::path& path, const RgbImage& image) {
    // The error is not looked at here: if the folder could not be made, the write below fails and
    // returns false.
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    // This is a global of stb_image_write, so the level also holds for later PNG writes in the
    // process.
    stbi_write_png_compression_level = 9;
    return stbi_write_png(path.c_str(), image.width, image.height, 3, image.pixels.data(),
                          image.width * 3) != 0;
}

// The comparison is strict: with a tolerance of 4, a channel that is 4 away still matches and one
// that is 5 away counts. For different sizes the larger pixel count is returned, so 32x32 against
// 16x16 gives 1024, and `at` is not called with coordinates outside the smaller image.
int countDifferingPixels(const RgbImage& reference, const RgbImage& image, int channelTolerance) {
    if (!sameSize(reference, image))
        return std::max(reference.width * reference.height, image.width * image.height);
    int count = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            count +=
                largestChannelDifference(reference.at(x, y), image.at(x, y)) > channelTolerance;
    return count;
}

// The sheet starts black and is three images wide. For a 32 pixel wide image the reference starts
// at column 0, the new image at 32 and the difference at 64.
RgbImage sideBySideDifference(const std::optional<RgbImage>& reference, const RgbImage& image) {
    RgbImage sheet{image.width * 3, image.height,
                   std::vector<uint8_t>(size_t(image.width) * 3 * image.height * 3, 0)};
    copyPanel(sheet, image, image.width);
    if (!reference || !sameSize(*reference, image))
        return sheet;
    copyPanel(sheet, *reference, 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            uint8_t* out =
                sheet.pixels.data() + (size_t(y) * sheet.width + 2 * image.width + x) * 3;
            for (int c = 0; c < 3; ++c) {
                const int difference =
                    std::abs(int(reference->at(x, y)[c]) - int(image.at(x, y)[c]));
                // A difference of 4 shows as 64, and one of 16 would be 256. Without the clamp
                // that would wrap to 0 and a large difference would look black.
                out[c] = uint8_t(std::min(255, difference * differenceGain));
            }
        }
    }
    return sheet;
}

std::filesystem::path goldenReferencePath(const std::string& view) {
    return std::filesystem::path(VANTOR_SOURCE_DIR) / "tests" / "golden" / (view + ".png");
}

std::filesystem::path goldenDifferencePath(const std::string& view) {
    return std::filesystem::path(VANTOR_GOLDEN_OUTPUT_DIR) / (view + "_diff.png");
}

::testing::AssertionResult matchesGolden(const std::string& view, const RgbImage& image,
                                         GoldenTolerance tolerance) {
    const std::filesystem::path referencePath = goldenReferencePath(view);
    const std::filesystem::path differencePath = goldenDifferencePath(view);
    const std::optional<RgbImage> reference = readPng(referencePath);
    const std::string prefix = "golden view '" + view + "': ";

    if (refreshRequested()) {
        // The old reference is already in memory, so the sheet still shows it. The sheet goes
        // first, and if it cannot be written `||` stops before the reference is replaced.
        if (!writePng(differencePath, sideBySideDifference(reference, image)) ||
            !writePng(referencePath, image))
            return ::testing::AssertionFailure()
                   << prefix << "cannot write " << referencePath << " or " << differencePath;
        return ::testing::AssertionSuccess();
    }

    // Without a reference the 0 is only a filler; the test below asks for the reference first, so
    // it does not pass as a match.
    const int differing =
        reference ? countDifferingPixels(*reference, image, tolerance.channel) : 0;
    if (reference && differing <= tolerance.pixels)
        return ::testing::AssertionSuccess();

    // The outcome is kept for the end of the message, so a sheet that cannot be written does not
    // hide why the comparison failed.
    const bool written = writePng(differencePath, sideBySideDifference(reference, image));
    auto failure = ::testing::AssertionFailure() << prefix;
    if (!reference)
        failure << "no reference image " << referencePath << " (scripts/golden makes it)";
    else if (!sameSize(*reference, image))
        failure << "the reference is " << sizeText(*reference) << ", the new image "
                << sizeText(image);
    else
        failure << differing << " of " << image.width * image.height
                << " pixels differ by more than " << tolerance.channel << " in a channel (at most "
                << tolerance.pixels << " may)";
    failure << "; difference image (reference | new | difference x" << differenceGain << "): "
            << (written ? differencePath.string()
                        : "cannot be written to " + differencePath.string());
    return failure;
}

} // namespace Vantor::Testing
