/*
 * Computes the textures from formulas in u and v. A surface has a colour function and, where it
 * has relief, a height function; for cement, stone, linoleum and fabric both draw on the same
 * helper, so bumps line up with what is painted. The functions are run over an image by paint or
 * sample, heights pass through normalMapFromHeight, and Writer sends each image through mipChain
 * to writeDds. Lens dirt differs: it adds up spots in a buffer of its own before converting to
 * bytes.
 */
#include "textures.h"

#include "dds_writer.h"
#include "noise.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace AssetGen {

namespace {

constexpr float pi = std::numbers::pi_v<float>;

struct Colour {
    float r, g, b;
};

Colour mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour scaled(Colour c, float s) {
    return {c.r * s, c.g * s, c.b * s};
}

Rgba opaque(Colour c) {
    return {toByte(c.r), toByte(c.g), toByte(c.b), 255};
}

// Uses floor, so negative input also lands at or above 0: -0.25 gives 0.75.
float fraction(float x) {
    return x - std::floor(x);
}

float smooth01(float x) {
    const float t = std::clamp(x, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Cement: two scales of noise with scattered pores.
float cementHeight(float u, float v) {
    // The weights sum to 1, so the base stays in the range of the noise.
    const float base = 0.65f * fractalNoise(u, v, 8, 6, 11) + 0.35f * fractalNoise(u, v, 64, 2, 12);
    // The factor on u and v equals the period, which lets the pores tile. Only noise above 0.78
    // digs a pore, deeper the higher it is: 0.9 lowers the surface by 0.12 * 2.5 = 0.3.
    const float pore = valueNoise(u * 160.0f, v * 160.0f, 160, 13);
    return base - (pore > 0.78f ? (pore - 0.78f) * 2.5f : 0.0f);
}

Rgba cementColour(float u, float v) {
    const float height = cementHeight(u, v);
    const float stain = fractalNoise(u, v, 4, 3, 14);
    const Colour base = mix({0.50f, 0.49f, 0.46f}, {0.62f, 0.60f, 0.56f}, stain);
    // Brightness follows the same height that feeds the normal map, so pores are dark as well as
    // deep.
    return opaque(scaled(base, 0.72f + 0.5f * height));
}

// Stone wall: eight courses of four stones in running bond, mortar joints between them.
struct StoneSample {
    float edgeDistance; // texels to the nearest joint centre line
    uint32_t stone;     // which stone, stable across the tiling seam
};

constexpr int stoneRows = 8, stonesPerRow = 4;
constexpr float mortarHalfWidth = 3.0f;

// Finds the stone under a point and the distance to its nearest joint. The distance is in texels
// of an image of the given size, so joints keep their width in texels whatever the size.
StoneSample stoneAt(float u, float v, int size) {
    const float rowPosition = v * stoneRows;
    const int row = static_cast<int>(rowPosition) % stoneRows;
    // Odd rows shift by half a stone. At u = 0.95 such a row gives 3.8 + 0.5 = 4.3, which the
    // remainder below turns into column 0, the same stone that continues at u = 0.
    const float shifted = u * stonesPerRow + (row % 2 ? 0.5f : 0.0f);
    const int column = static_cast<int>(shifted) % stonesPerRow;
    const float lx = fraction(shifted), ly = fraction(rowPosition);
    const float stoneWidth = static_cast<float>(size) / stonesPerRow;
    const float stoneHeight = static_cast<float>(size) / stoneRows;
    // Distance to the nearer vertical joint: at size 512 a stone is 128 texels wide, so lx = 0.9
    // gives 0.1 * 128 = 12.8.
    const float dx = std::min(lx, 1.0f - lx) * stoneWidth;
    const float dy = std::min(ly, 1.0f - ly) * stoneHeight;
    return {std::min(dx, dy), static_cast<uint32_t>(row * stonesPerRow + column)};
}

float stoneHeight(float u, float v, int size) {
    const StoneSample s = stoneAt(u, v, size);
    const float detail = fractalNoise(u, v, 16, 4, 21);
    if (s.edgeDistance < mortarHalfWidth)
        return 0.15f + 0.1f * detail;
    // The stone's face rises over the 8 texels beyond the mortar and is level from 11 texels
    // inward. The last term of the height lifts each whole stone by its own small amount.
    const float bevel = smooth01((s.edgeDistance - mortarHalfWidth) / 8.0f);
    return 0.45f + 0.35f * bevel + 0.2f * detail + 0.05f * hashUnit(s.stone, 0, 22);
}

Rgba stoneColour(float u, float v, int size) {
    const StoneSample s = stoneAt(u, v, size);
    // Same arguments as in stoneHeight, so the light patches are also the raised ones.
    const float detail = fractalNoise(u, v, 16, 4, 21);
    if (s.edgeDistance < mortarHalfWidth)
        return opaque(scaled({0.36f, 0.35f, 0.33f}, 0.8f + 0.3f * detail));
    // Hashing the stone's number gives one tone for the whole stone, including the part across the
    // tiling edge.
    const Colour tone = mix({0.42f, 0.40f, 0.37f}, {0.63f, 0.56f, 0.47f}, hashUnit(s.stone, 1, 23));
    const float grain = fractalNoise(u, v, 64, 2, 24);
    return opaque(scaled(tone, 0.75f + 0.35f * detail + 0.1f * grain));
}

// Chain-link fence: two families of diagonal wires; the holes between them are transparent.
constexpr float fencePeriod = 32.0f, wireHalfWidth = 1.6f;

// Distance in texels to the nearest diagonal wire. The argument is x + y or x - y, which changes
// by the square root of 2 for each texel moved straight across the wire, hence the division: 40
// leaves 8, or about 5.7 texels. It must not be negative, because fmod keeps the sign.
float wireDistance(float along) {
    const float m = std::fmod(along, fencePeriod);
    return std::min(m, fencePeriod - m) / std::numbers::sqrt2_v<float>;
}

Rgba fenceTexel(float u, float v, int size) {
    const float x = u * static_cast<float>(size), y = v * static_cast<float>(size);
    // x - y can go down to nearly -size, so size is added to keep it positive. This leaves the
    // wires in place as long as size is a multiple of fencePeriod, as 256 is of 32; tiling depends
    // on the same condition.
    const float distance =
        std::min(wireDistance(x + y), wireDistance(x - y + static_cast<float>(size)));
    // Falls from 1 at 1.1 texels to 0 at 2.1 and passes one half at 1.6, so the alpha test below
    // cuts exactly at wireHalfWidth.
    const float coverage = std::clamp(wireHalfWidth + 0.5f - distance, 0.0f, 1.0f);
    const float across = std::min(distance / wireHalfWidth, 1.0f);
    // Rounds the wire from full brightness at its centre to 0.55 at its edge. Hole texels still
    // get a wire-like grey, so filtering across the edge does not blend in black.
    const float shade = coverage > 0.0f ? 0.55f + 0.45f * (1.0f - across * across) : 0.8f;
    Rgba texel = opaque(scaled({0.66f, 0.68f, 0.70f}, shade));
    texel.a = coverage >= 0.5f ? 255 : 0; // hard edges: the fence is drawn alpha-clipped
    return texel;
}

// Linoleum floor: a checker of cream and grey-green tiles with marbling and thin seams.
constexpr int linoleumTiles = 4;

// Distance in texels to the nearest edge of the tile; at size 512 a tile is 128 texels, so the
// largest value is 64.
float linoleumSeamDistance(float u, float v, int size) {
    const float tile = static_cast<float>(size) / linoleumTiles;
    const float lx = fraction(u * linoleumTiles), ly = fraction(v * linoleumTiles);
    return std::min(std::min(lx, 1.0f - lx), std::min(ly, 1.0f - ly)) * tile;
}

float linoleumHeight(float u, float v, int size) {
    const float seam = linoleumSeamDistance(u, v, size);
    // The seam is a groove that climbs to the level of the tile within 1.5 texels.
    return 0.6f * smooth01(seam / 1.5f) + 0.05f * fractalNoise(u, v, 64, 2, 31);
}

Rgba linoleumColour(float u, float v, int size) {
    const int tx = static_cast<int>(u * linoleumTiles), ty = static_cast<int>(v * linoleumTiles);
    // An odd sum picks grey-green, an even one cream. With an even number of tiles the checker
    // also alternates across the texture's edges.
    const Colour tile = (tx + ty) % 2 ? Colour{0.45f, 0.50f, 0.47f} : Colour{0.80f, 0.76f, 0.66f};
    const float warp = fractalNoise(u, v, 4, 5, 32);
    // A slanted sine whose phase the noise shifts by up to six half-waves, which bends straight
    // stripes into veins. The result lies in 0 to 1 and varies the brightness from 0.9 to 1.02.
    const float marble = 0.5f + 0.5f * std::sin((u * 8.0f + v * 3.0f + warp * 6.0f) * pi);
    const float seam = linoleumSeamDistance(u, v, size);
    if (seam < 1.0f)
        return opaque({0.22f, 0.21f, 0.20f});
    return opaque(scaled(tile, 0.9f + 0.12f * marble));
}

// Lens dirt: soft, faintly tinted specks and smudges on black.
Image lensDirt(int size) {
    // Light is summed in floats so that overlapping spots add up before anything is rounded to a
    // byte.
    std::vector<Colour> light(static_cast<size_t>(size) * size, Colour{0, 0, 0});
    for (uint32_t spot = 0; spot < 140; ++spot) {
        // The second hash argument numbers the independent random values of one spot: position,
        // radius, strength and tint.
        const float cx = hashUnit(spot, 0, 41) * static_cast<float>(size);
        const float cy = hashUnit(spot, 1, 41) * static_cast<float>(size);
        // Squaring favours small spots: a hash of 0.5 gives 3 + 37 * 0.25 = 12.25 texels, not
        // 21.5.
        const float radius = 3.0f + 37.0f * std::pow(hashUnit(spot, 2, 41), 2.0f);
        const float strength = 0.05f + 0.3f * hashUnit(spot, 3, 41);
        const Colour tint = mix({1.0f, 0.92f, 0.8f}, {0.8f, 0.9f, 1.0f}, hashUnit(spot, 4, 41));
        // The spot's bounding box is clipped to the image, so a spot near a border is cut off and
        // does not reappear on the opposite side.
        const int x0 = std::max(0, static_cast<int>(cx - radius));
        const int x1 = std::min(size - 1, static_cast<int>(cx + radius));
        const int y0 = std::max(0, static_cast<int>(cy - radius));
        const int y1 = std::min(size - 1, static_cast<int>(cy + radius));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const float d = std::hypot(static_cast<float>(x) + 0.5f - cx,
                                           static_cast<float>(y) + 0.5f - cy) /
                                radius;
                if (d >= 1.0f)
                    continue;
                // Brightness is 0.7 in the middle and climbs from d = 0.6 on, while the next line
                // fades it to zero from d = 0.85 to 1. Together they leave a brighter ring just
                // inside a soft edge.
                const float rim = 0.7f + 0.3f * smooth01((d - 0.6f) / 0.3f);
                const float w = strength * rim * smooth01((1.0f - d) / 0.15f);
                Colour& c = light[static_cast<size_t>(y) * size + x];
                c = {c.r + tint.r * w, c.g + tint.g * w, c.b + tint.b * w};
            }
        }
    }
    Image image(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size);
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size);
            // Cubing keeps all but the strongest noise faint: 0.5 adds 0.03, and the limit is
            // 0.24.
            const float smudge = 0.08f * std::pow(fractalNoise(u, v, 3, 5, 42), 3.0f) * 3.0f;
            const Colour c = light[static_cast<size_t>(y) * size + x];
            image.at(x, y) = opaque({c.r + smudge, c.g + smudge, c.b + smudge});
        }
    }
    return image;
}

// Lens star: six bright rays, twelve faint ones and fine spikes around a soft centre glow.
Rgba lensStar(float u, float v) {
    const float dx = u * 2.0f - 1.0f, dy = v * 2.0f - 1.0f;
    const float r = std::sqrt(dx * dx + dy * dy);
    const float angle = std::atan2(dy, dx);
    // The absolute cosine of three times the angle peaks six times per turn, and the high power
    // narrows each peak to a ray. The next line doubles the count to twelve and turns the rays by
    // 0.26 / 6 radians, so they do not sit on the major ones.
    const float major = std::pow(std::abs(std::cos(3.0f * angle)), 80.0f);
    const float minor = 0.4f * std::pow(std::abs(std::cos(6.0f * angle + 0.26f)), 200.0f);
    // The angle is mapped to 0 to 96 lattice units with a period of 96, so the spikes join up
    // where atan2 jumps from pi to -pi.
    const float spikes =
        0.35f * std::pow(valueNoise((angle / (2.0f * pi) + 0.5f) * 96.0f, 0.0f, 96, 43), 6.0f);
    // Reaches zero at r = 1, so the rays end before the corners of the image.
    const float falloff = std::pow(std::max(0.0f, 1.0f - r), 2.0f);
    const float glow = std::exp(-r * 14.0f);
    const float value = (major + minor + spikes) * falloff + glow;
    return opaque({value, value * 0.97f, value * 0.92f});
}

// Soldier fabric: a four-colour woodland pattern over a fine weave.
float weave(int x, int y) {
    // For whole x the sine runs 0, 1, 0, -1, so the product stands out just where x and y are both
    // odd and repeats every four texels.
    return std::sin(static_cast<float>(x) * pi * 0.5f) *
           std::sin(static_cast<float>(y) * pi * 0.5f);
}

Rgba fabricColour(float u, float v, int size) {
    const float n = fractalNoise(u, v, 4, 4, 51);
    // Fixed thresholds cut the smooth noise into flat patches with sharp borders; 0.47, for
    // example, falls in the second band and becomes brown.
    const Colour c = n < 0.42f   ? Colour{0.20f, 0.24f, 0.15f}
                     : n < 0.5f  ? Colour{0.33f, 0.27f, 0.18f}
                     : n < 0.58f ? Colour{0.38f, 0.40f, 0.26f}
                                 : Colour{0.52f, 0.50f, 0.38f};
    const int x = static_cast<int>(u * static_cast<float>(size));
    const int y = static_cast<int>(v * static_cast<float>(size));
    return opaque(scaled(c, 0.94f + 0.06f * weave(x, y)));
}

// The head and hands: olive helmet and gloves over the upper part of the map, skin below.
Rgba headColour(float u, float v) {
    const float mottle = fractalNoise(u, v, 8, 3, 61);
    // v grows downward, so this is the top 40 percent of the image, with a hard border to the
    // skin.
    if (v < 0.4f)
        return opaque(scaled({0.28f, 0.31f, 0.22f}, 0.85f + 0.3f * mottle));
    return opaque(scaled({0.78f, 0.60f, 0.48f}, 0.92f + 0.12f * mottle));
}

Image solid(Colour c) {
    return paint(4, 4, [c](float, float) { return opaque(c); });
}

// Writes textures into one folder and remembers whether any of them failed, so that writeTextures
// can list its files without checking each call.
class Writer {
public:
    explicit Writer(std::string folder) : folder(std::move(folder)) {}

    void write(const std::string& name, const Image& top, MipKind kind,
               DdsHeader header = DdsHeader::Legacy) {
        // writeDds stands before && ok so that it still runs after an earlier failure: the
        // remaining files are written, and ok, once false, stays false.
        ok = writeDds(folder + "/" + name, mipChain(top, kind), header) && ok;
    }
    bool succeeded() const { return ok; }

private:
    std::string folder;
    bool ok = true;
};

} // namespace

bool writeTextures(const std::string& folder) {
    Writer out(folder);
    constexpr int large = 512, medium = 256;

    out.write("cement_diffuse.dds", paint(large, large, cementColour), MipKind::Colour);
    out.write("cement_normal.dds", normalMapFromHeight(sample(large, large, cementHeight), 4.0f),
              MipKind::Normal, DdsHeader::Extended);

    // The lambdas fix the size argument, which has to equal the size given to paint and sample, or
    // the texel distances would be wrong. As a constexpr, large needs no capture.
    const auto stone = [](float u, float v) { return stoneColour(u, v, large); };
    const auto stoneBump = [](float u, float v) { return stoneHeight(u, v, large); };
    out.write("stonewall2_diffuse.dds", paint(large, large, stone), MipKind::Colour);
    out.write("stonewall2_normal.dds", normalMapFromHeight(sample(large, large, stoneBump), 6.0f),
              MipKind::Normal, DdsHeader::Extended);

    const auto fence = [](float u, float v) { return fenceTexel(u, v, medium); };
    out.write("wirefence_diffuse.dds", paint(medium, medium, fence), MipKind::Colour);

    const auto lino = [](float u, float v) { return linoleumColour(u, v, large); };
    const auto linoBump = [](float u, float v) { return linoleumHeight(u, v, large); };
    out.write("linotoil_diffuse.dds", paint(large, large, lino), MipKind::Colour);
    out.write("linotoil_normal.dds", normalMapFromHeight(sample(large, large, linoBump), 3.0f),
              MipKind::Normal, DdsHeader::Extended);

    out.write("white.dds", solid({1, 1, 1}), MipKind::Colour);
    out.write("black.dds", solid({0, 0, 0}), MipKind::Colour);
    out.write("red.dds", solid({1, 0, 0}), MipKind::Colour);
    out.write("green.dds", solid({0, 1, 0}), MipKind::Colour);
    out.write("blue.dds", solid({0, 0, 1}), MipKind::Colour);

    out.write("lensdirt.dds", lensDirt(large), MipKind::Colour);
    out.write("lensstar.dds", paint(medium, medium, lensStar), MipKind::Colour);

    const auto fabric = [](float u, float v) { return fabricColour(u, v, medium); };
    const auto fabricBump = [](float u, float v) {
        // Moves the weave from -1 to 1 into 0 to 1. The texel coordinates are computed as in
        // fabricColour, so raised threads are also the lighter ones.
        return 0.5f + 0.5f * weave(static_cast<int>(u * medium), static_cast<int>(v * medium));
    };
    out.write("soldier_body_diffuse.dds", paint(medium, medium, fabric), MipKind::Colour);
    out.write("soldier_body_normal.dds",
              normalMapFromHeight(sample(medium, medium, fabricBump), 0.6f), MipKind::Normal,
              DdsHeader::Extended);
    out.write("soldier_head_diffuse.dds", paint(medium, medium, headColour), MipKind::Colour);
    const auto skinBump = [](float u, float v) { return fractalNoise(u, v, 16, 3, 62); };
    out.write("soldier_head_normal.dds",
              normalMapFromHeight(sample(medium, medium, skinBump), 2.0f), MipKind::Normal,
              DdsHeader::Extended);
    return out.succeeded();
}

} // namespace AssetGen
