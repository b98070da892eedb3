#pragma once

// Golden images: rendered pictures compared with reference PNGs kept in tests/golden/, so a
// change that alters the picture shows up as a failing test with a difference image.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Vantor::Testing {

// An 8-bit RGB image, rows from the top.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width * height * 3 bytes

    const uint8_t* at(int x, int y) const { return pixels.data() + (y * width + x) * 3; }
};

std::optional<RgbImage> readPng(const std::filesystem::path& path);
bool writePng(const std::filesystem::path& path, const RgbImage& image);

// How far a new image may stray from its reference: a pixel differs when one of its channels is
// more than `channel` away, and the comparison fails when more than `pixels` pixels differ.
struct GoldenTolerance {
    int channel = 4;
    int pixels = 16;
};

// The pixels of `image` that differ from `reference` beyond the channel tolerance; images of
// different sizes differ everywhere.
int countDifferingPixels(const RgbImage& reference, const RgbImage& image, int channelTolerance);

// Reference | new image | their difference amplified, side by side; a missing or differently
// sized reference leaves its panel and the difference black.
RgbImage sideBySideDifference(const std::optional<RgbImage>& reference, const RgbImage& image);

// The reference image of a view (tests/golden/<view>.png) and its difference image
// (<build>/golden/<view>_diff.png).
std::filesystem::path goldenReferencePath(const std::string& view);
std::filesystem::path goldenDifferencePath(const std::string& view);

// Compares `image` with the view's reference image. On a mismatch it writes the difference
// image, and the failure names the view, the number of differing pixels and the image's path.
// With VANTOR_GOLDEN_REFRESH=1 in the environment (scripts/golden) it writes the difference
// image, makes `image` the new reference and passes.
::testing::AssertionResult matchesGolden(const std::string& view, const RgbImage& image,
                                         GoldenTolerance tolerance = {});

} // namespace Vantor::Testing
