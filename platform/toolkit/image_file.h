#pragma once

#include "platform/toolkit/dds.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Vantor::Platform {

// A decoded image file: RGBA8 texels (R8G8B8A8_UNORM, or its sRGB twin when asked for) or, for
// Radiance HDR files, RGBA32F texels (R32G32B32A32_FLOAT, linear). Rows run from the top.
struct ImageFile {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;
    std::vector<uint8_t> pixels;

    size_t rowPitch() const;
    // The image as a one-level, one-slice texture whose single subresource covers `pixels`.
    TextureDescription description() const;
};

// Decodes a PNG, JPEG, BMP, TGA or Radiance HDR image held in memory. Other image kinds, images
// wider or taller than 16384 texels and undecodable data are refused: nothing, and *problem
// (when given) says why.
std::optional<ImageFile> decodeImage(std::span<const uint8_t> bytes, bool forceSrgb,
                                     std::string* problem = nullptr);

// Reads and decodes an image file; nothing when it cannot be read or decoded.
std::optional<ImageFile> loadImageFile(const std::string& path, bool forceSrgb,
                                       std::string* problem = nullptr);

} // namespace Vantor::Platform
