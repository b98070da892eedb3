/*
 * Decodes image files with stb_image into tightly packed four-channel texels. loadImageFile reads
 * the bytes and passes them to decodeImage, which refuses unwanted kinds and oversized images from
 * their first bytes and header before the full decode. The library's buffer is copied into the
 * ImageFile and then freed, and the result can be described as a texture with one subresource.
 */
#include "platform/toolkit/image_file.h"

#include <stb/stb_image.h>

#include <cstring>
#include <limits>
#include <memory>

namespace Vantor::Platform {

namespace {

constexpr int maxImageSize = 16384;

// The length test comes first so that memcmp never reads beyond data shorter than the prefix.
bool startsWith(std::span<const uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() &&
           std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// Image kinds the decoder library also reads but this loader does not accept. TGA has no
// signature, so everything else is handed to the decoder.
bool isUnsupportedKind(std::span<const uint8_t> bytes) {
    return startsWith(bytes, "GIF8") || startsWith(bytes, "8BPS") ||
           startsWith(bytes, "\x53\x80\xF6\x34") || startsWith(bytes, "P5") ||
           startsWith(bytes, "P6");
}

void setProblem(std::string* problem, std::string reason) {
    if (problem)
        *problem = std::move(reason);
}

// Lets unique_ptr release the decoder's buffer through the library's own function on each way out
// of decodeImage.
struct StbFree {
    void operator()(void* pixels) const { stbi_image_free(pixels); }
};

} // namespace

size_t ImageFile::rowPitch() const {
    // 4 bytes per texel for RGBA8 and 16 for RGBA32F, without padding: 100 texels take 400 or 1600
    // bytes.
    return size_t{width} * (bitsPerTexel(format) / 8);
}

TextureDescription ImageFile::description() const {
    TextureDescription d;
    d.format = format;
    d.width = width;
    d.height = height;
    d.subresources.push_back(
        {0, 0, width, height, 1, rowPitch(), rowPitch() * height, 0, pixels.size()});
    return d;
}

std::optional<ImageFile> decodeImage(std::span<const uint8_t> bytes, bool forceSrgb,
                                     std::string* problem) {
    // The decoder takes its length as an int, so larger data must be refused before the cast
    // below.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        setProblem(problem, "no image data");
        return std::nullopt;
    }
    if (isUnsupportedKind(bytes)) {
        setProblem(problem, "unsupported image kind");
        return std::nullopt;
    }
    const int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    // Reads just the header, so the size limit is applied before memory for the texels is
    // allocated.
    if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels)) {
        setProblem(problem, stbi_failure_reason() ? stbi_failure_reason() : "not an image");
        return std::nullopt;
    }
    if (width <= 0 || height <= 0 || width > maxImageSize || height > maxImageSize) {
        setProblem(problem, "image larger than 16384 texels");
        return std::nullopt;
    }

    ImageFile image;
    const bool hdr = stbi_is_hdr_from_memory(bytes.data(), length) != 0;
    // The final argument 4 makes the decoder expand each image to four channels; channels receives
    // the file's own count and must not be used to size the buffer.
    std::unique_ptr<void, StbFree> pixels(
        hdr ? static_cast<void*>(
                  stbi_loadf_from_memory(bytes.data(), length, &width, &height, &channels, 4))
            : static_cast<void*>(
                  stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4)));
    if (!pixels) {
        setProblem(problem, stbi_failure_reason() ? stbi_failure_reason() : "cannot decode");
        return std::nullopt;
    }
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    // forceSrgb has no effect on HDR images, whose float texels are linear.
    image.format =
        hdr ? TextureFormat::R32G32B32A32_FLOAT
            : (forceSrgb ? TextureFormat::R8G8B8A8_UNORM_SRGB : TextureFormat::R8G8B8A8_UNORM);
    const auto* first = static_cast<const uint8_t*>(pixels.get());
    // rowPitch() depends on width and format, so both must be set before this copy.
    image.pixels.assign(first, first + image.rowPitch() * image.height);
    return image;
}

std::optional<ImageFile> loadImageFile(const std::string& path, bool forceSrgb,
                                       std::string* problem) {
    const std::optional<std::vector<uint8_t>> bytes = readBinaryFile(path);
    if (!bytes) {
        setProblem(problem, "cannot read the file");
        return std::nullopt;
    }
    return decodeImage(*bytes, forceSrgb, problem);
}

} // namespace Vantor::Platform
