/*
 * Makes RGBA8 images and height fields from functions of u and v, derives normal maps from
 * heights, and reduces images to mip chains. paint and sample evaluate their callback at texel
 * centres; a sampled field can then go to normalMapFromHeight. mipChain halves the latest level
 * repeatedly, and the MipKind picks how four texels become one. Results return to bytes through
 * toByte, except in averageLinear, which stays in integers.
 */
#include "image.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace AssetGen {

// Values outside 0 ... 1 are clamped, and halves round up: 0.5 becomes 127.5 and is stored as 128.
uint8_t toByte(float value) {
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

Image paint(int width, int height, const std::function<Rgba(float u, float v)>& texel) {
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.at(x, y) = texel((static_cast<float>(x) + 0.5f) / static_cast<float>(width),
                                   (static_cast<float>(y) + 0.5f) / static_cast<float>(height));
    return image;
}

Field sample(int width, int height, const std::function<float(float u, float v)>& value) {
    Field field(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            field.at(x, y) = value((static_cast<float>(x) + 0.5f) / static_cast<float>(width),
                                   (static_cast<float>(y) + 0.5f) / static_cast<float>(height));
    return field;
}

Image normalMapFromHeight(const Field& height, float strength) {
    Image image(height.width, height.height);
    for (int y = 0; y < height.height; ++y) {
        for (int x = 0; x < height.width; ++x) {
            // The slope is per texel, so sampling the same heights at a higher resolution flattens
            // the map unless strength grows with it. A rise of 0.1 per texel along x with strength
            // 10 gives (-1, 0, 1) before normalising, stored as (37, 128, 218).
            const float dx = (height.wrapped(x + 1, y) - height.wrapped(x - 1, y)) * 0.5f;
            const float dy = (height.wrapped(x, y + 1) - height.wrapped(x, y - 1)) * 0.5f;
            float nx = -dx * strength, ny = -dy * strength, nz = 1.0f;
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            nx /= length, ny /= length, nz /= length;
            image.at(x, y) = {toByte(nx * 0.5f + 0.5f), toByte(ny * 0.5f + 0.5f),
                              toByte(nz * 0.5f + 0.5f), 255};
        }
    }
    return image;
}

namespace {

const std::array<float, 256>& srgbToLinearTable() {
    // Filled on the first call and shared afterward, so the costly pow runs once per byte value
    // rather than once per texel.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> values{};
        for (int i = 0; i < 256; ++i) {
            const float c = static_cast<float>(i) / 255.0f;
            values[i] = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
        }
        return values;
    }();
    return table;
}

float linearToSrgb(float c) {
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// Averaging the stored bytes would darken the smaller levels. Two black and two white texels
// average to 0.5 in linear light, stored as 188 rather than 128. Alpha is not sRGB-encoded and is
// averaged directly.
Rgba averageColour(const Rgba* texels[4]) {
    const auto& toLinear = srgbToLinearTable();
    float r = 0, g = 0, b = 0, a = 0;
    for (int i = 0; i < 4; ++i) {
        r += toLinear[texels[i]->r];
        g += toLinear[texels[i]->g];
        b += toLinear[texels[i]->b];
        a += static_cast<float>(texels[i]->a);
    }
    return {toByte(linearToSrgb(r * 0.25f)), toByte(linearToSrgb(g * 0.25f)),
            toByte(linearToSrgb(b * 0.25f)), toByte(a / (4.0f * 255.0f))};
}

Rgba averageNormal(const Rgba* texels[4]) {
    float n[3] = {0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        n[0] += static_cast<float>(texels[i]->r) / 127.5f - 1.0f;
        n[1] += static_cast<float>(texels[i]->g) / 127.5f - 1.0f;
        n[2] += static_cast<float>(texels[i]->b) / 127.5f - 1.0f;
    }
    float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Opposing normals can cancel out; the result is then the flat normal, and length becomes 1
    // for the division below.
    if (length < 1e-6f) {
        n[0] = n[1] = 0.0f, n[2] = length = 1.0f;
    }
    return {toByte(n[0] / length * 0.5f + 0.5f), toByte(n[1] / length * 0.5f + 0.5f),
            toByte(n[2] / length * 0.5f + 0.5f), 255};
}

Rgba averageLinear(const Rgba* texels[4]) {
    int r = 0, g = 0, b = 0, a = 0;
    for (int i = 0; i < 4; ++i) {
        r += texels[i]->r, g += texels[i]->g, b += texels[i]->b, a += texels[i]->a;
    }
    // Adding 2 before dividing by 4 rounds to nearest: a sum of 7 gives 2, not 1.
    return {static_cast<uint8_t>((r + 2) / 4), static_cast<uint8_t>((g + 2) / 4),
            static_cast<uint8_t>((b + 2) / 4), static_cast<uint8_t>((a + 2) / 4)};
}

Image halve(const Image& source, MipKind kind) {
    Image half(std::max(1, source.width / 2), std::max(1, source.height / 2));
    for (int y = 0; y < half.height; ++y) {
        for (int x = 0; x < half.width; ++x) {
            // The clamp matters once one side has reached 1: halving 4 x 1 reads the single row
            // twice instead of reading past it.
            const int x0 = std::min(2 * x, source.width - 1),
                      x1 = std::min(2 * x + 1, source.width - 1);
            const int y0 = std::min(2 * y, source.height - 1),
                      y1 = std::min(2 * y + 1, source.height - 1);
            const Rgba* quad[4] = {&source.at(x0, y0), &source.at(x1, y0), &source.at(x0, y1),
                                   &source.at(x1, y1)};
            half.at(x, y) = kind == MipKind::Colour   ? averageColour(quad)
                            : kind == MipKind::Normal ? averageNormal(quad)
                                                      : averageLinear(quad);
        }
    }
    return half;
}

} // namespace

std::vector<Image> mipChain(const Image& top, MipKind kind) {
    std::vector<Image> levels{top};
    // Continues until both sides are 1: 256 x 64 gives nine levels, with 4 x 1 and 2 x 1 near the
    // end.
    while (levels.back().width > 1 || levels.back().height > 1)
        levels.push_back(halve(levels.back(), kind));
    return levels;
}

} // namespace AssetGen
