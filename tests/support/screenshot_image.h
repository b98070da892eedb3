/*
 * Loads a PNG into a move-only RGB image and counts the pixels in a rectangle that satisfy a
 * predicate.
 */
#pragma once

// Screenshots read back as 8-bit RGB images, with pixel counts over rectangles.

#include <stb_image.h>

#include <filesystem>
#include <memory>

namespace Vantor::Testing {

struct Image {
    int width = 0, height = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels{nullptr, stbi_image_free};
    const stbi_uc* at(int x, int y) const { return pixels.get() + (y * width + x) * 3; }
};

// On failure `pixels` stays null, so callers must check it before using `at`.
inline Image loadImage(const std::filesystem::path& path) {
    Image image;
    int channels = 0;
    image.pixels.reset(stbi_load(path.c_str(), &image.width, &image.height, &channels, 3));
    return image;
}

// `right` and `bottom` are exclusive: 0, 0, 32, 32 visits 1024 pixels. The rectangle must lie
// within the image.
template <class Predicate>
int countPixels(const Image& image, int left, int top, int right, int bottom, Predicate matches) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            count += matches(image.at(x, y));
    return count;
}

} // namespace Vantor::Testing
