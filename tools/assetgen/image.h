#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace AssetGen {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// An RGBA8 image, rows from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgba> texels;

    Image() = default;
    Image(int w, int h) : width(w), height(h), texels(static_cast<size_t>(w) * h) {}
    Rgba& at(int x, int y) { return texels[static_cast<size_t>(y) * width + x]; }
    const Rgba& at(int x, int y) const { return texels[static_cast<size_t>(y) * width + x]; }
};

// A scalar field over the same texel grid, used for height maps.
struct Field {
    int width = 0;
    int height = 0;
    std::vector<float> values;

    Field(int w, int h) : width(w), height(h), values(static_cast<size_t>(w) * h) {}
    float& at(int x, int y) { return values[static_cast<size_t>(y) * width + x]; }
    // Wraps around the edges: the textures tile.
    float wrapped(int x, int y) const {
        return values[static_cast<size_t>((y + height) % height) * width + (x + width) % width];
    }
};

// Fills a w x h image by calling texel(u, v) at every texel centre (u, v in [0, 1)).
Image paint(int width, int height, const std::function<Rgba(float u, float v)>& texel);
Field sample(int width, int height, const std::function<float(float u, float v)>& value);

// The tangent-space normal map of a tiling height field: x along +u, y along +v (v grows
// downward), z out of the surface, encoded as n * 0.5 + 0.5.
Image normalMapFromHeight(const Field& height, float strength);

enum class MipKind {
    Colour, // averaged in linear light, stored sRGB-encoded
    Normal, // averaged, then renormalised
    Linear, // averaged as stored
};

// The full chain from the image down to 1 x 1 (both sides powers of two), level 0 first.
std::vector<Image> mipChain(const Image& top, MipKind kind);

uint8_t toByte(float value);

} // namespace AssetGen
