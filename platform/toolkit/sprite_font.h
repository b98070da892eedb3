#pragma once

#include "platform/gpu/d3d11.h"
#include "platform/math/types.h"

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

// Sprite-font file, version 1. All numbers little-endian; floats are IEEE 754 binary32.
//
//   offset  size  field
//   0       4     magic "VSFN"
//   4       4     u32 version (1)
//   8       4     u32 atlas width in pixels (1 to 16384)
//   12      4     u32 atlas height in pixels (1 to 16384)
//   16      4     f32 line spacing in pixels (> 0)
//   20      4     u32 default character (code point; must have a glyph)
//   24      4     u32 glyph count (at least 1)
//   28      24*n  glyph records in strictly ascending code-point order:
//                   u32 code point
//                   u16 atlas x, u16 atlas y, u16 width, u16 height (inside the atlas)
//                   f32 offset x: from the pen position to the left of the glyph's box
//                   f32 offset y: from the top of the line to the top of the glyph's box
//                   f32 advance: pen movement to the next glyph
//   28+24n  w*h   atlas: 8-bit coverage, rows from the top, no padding
//
// The file ends right after the atlas; anything else makes it invalid.
namespace Vantor::SpriteFontFile {

inline constexpr char magic[4] = {'V', 'S', 'F', 'N'};
inline constexpr uint32_t version = 1;
inline constexpr uint32_t maxAtlasDimension = 16384;
inline constexpr uint32_t maxCodePoint = 0x10FFFF;

inline constexpr size_t versionOffset = 4;
inline constexpr size_t atlasWidthOffset = 8;
inline constexpr size_t atlasHeightOffset = 12;
inline constexpr size_t lineSpacingOffset = 16;
inline constexpr size_t defaultCharacterOffset = 20;
inline constexpr size_t glyphCountOffset = 24;
inline constexpr size_t headerSize = 28;
inline constexpr size_t glyphRecordSize = 24;

} // namespace Vantor::SpriteFontFile

namespace Vantor {

class SpriteBatch;

// A rectangle of atlas pixels.
struct AtlasRect {
    uint32_t x = 0, y = 0, width = 0, height = 0;
};

// A rectangle on the screen in pixels from the top-left corner.
struct ScreenRect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

// One textured quad of laid-out text: where it goes and which atlas pixels it shows.
struct GlyphQuad {
    ScreenRect screen;
    AtlasRect source;
};

// A bitmap font read from a sprite-font file: a coverage atlas and the glyphs cut from it.
// Text is UTF-8; characters without a glyph use the default character's glyph. Made with a
// device, it also holds the atlas as an R8 texture and draws strings through a sprite batch.
class SpriteFont {
public:
    struct Glyph {
        char32_t character = 0;
        AtlasRect source;
        float offsetX = 0.0f;
        float offsetY = 0.0f;
        float advance = 0.0f;
    };

    // Throws std::runtime_error when the file cannot be read or is not a valid sprite font.
    explicit SpriteFont(const std::filesystem::path& path);
    // Reads the file, then uploads the atlas; throws std::runtime_error when either fails.
    SpriteFont(ID3D11Device* device, const std::filesystem::path& path);

    // The atlas texture's view; null for a font made without a device.
    ID3D11ShaderResourceView* texture() const { return atlasView.get(); }
    // Queues one sprite per visible glyph into the open batch, with the top-left of the first
    // line at position. Does nothing for a font made without a device.
    void drawString(SpriteBatch& batch, std::string_view text, float2 position,
                    float4 colour) const;

    uint32_t atlasWidth() const { return width; }
    uint32_t atlasHeight() const { return height; }
    // Coverage bytes, width * height, row by row from the top.
    const std::vector<uint8_t>& atlasPixels() const { return pixels; }

    float lineSpacing() const { return spacing; }
    char32_t defaultCharacter() const { return glyphList[defaultIndex].character; }
    const std::vector<Glyph>& glyphs() const { return glyphList; }
    bool containsCharacter(char32_t character) const;
    // The character's glyph, or the default character's glyph when the font has none.
    const Glyph& findGlyph(char32_t character) const;

    // Width of the widest line by glyph advances and height of all lines by line spacing;
    // '\n' starts a new line. An empty text measures (0, 0).
    float2 measureString(std::string_view text) const;
    // Appends one quad per visible glyph, with the top-left of the first line at position.
    void layoutString(std::string_view text, float2 position, std::vector<GlyphQuad>& quads) const;
    std::vector<GlyphQuad> layoutString(std::string_view text, float2 position) const;

private:
    template <typename GlyphVisitor>
    void forEachGlyph(std::string_view text, GlyphVisitor&& visit) const;

    uint32_t width = 0;
    uint32_t height = 0;
    float spacing = 0.0f;
    std::vector<Glyph> glyphList;
    size_t defaultIndex = 0;
    std::vector<uint8_t> pixels;
    ComPtr<ID3D11ShaderResourceView> atlasView;
};

} // namespace Vantor
