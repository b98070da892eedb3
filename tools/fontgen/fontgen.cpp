// Renders the printable ASCII characters and a default glyph (U+FFFD, or the font's missing-glyph
// shape when it has none) of a TrueType font into one coverage atlas and writes a sprite-font
// file. The output depends only on the font file, the pixel size and the FreeType version.
//
// usage: vantor_fontgen <font.ttf> <pixel size> <output.spritefont>

#include "platform/toolkit/sprite_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Vantor::SpriteFontFile::maxAtlasDimension;

constexpr char32_t firstPrintable = 32;
constexpr char32_t lastPrintable = 126;
// Follows the printable range in the glyph list and is also named in the file header as the
// fallback.
constexpr char32_t defaultCharacter = 0xFFFD;
constexpr uint32_t atlasWidth = 256;
// Empty texels around every glyph so that filtered sampling never picks up a neighbour.
constexpr uint32_t padding = 1;

// One character's bitmap and metrics in pixels. The left and top values place the bitmap relative
// to the pen position on the baseline, with top counted upward. Coverage holds width * height
// bytes without gaps between rows. The atlas position stays 0 until packGlyphs sets it.
struct RenderedGlyph {
    char32_t character = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t left = 0;
    int32_t top = 0;
    float advance = 0.0f;
    std::vector<uint8_t> coverage;
    uint32_t atlasX = 0;
    uint32_t atlasY = 0;
};

struct RenderedFont {
    float ascender = 0.0f;
    float lineSpacing = 0.0f;
    std::vector<RenderedGlyph> glyphs;
};

struct Atlas {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

// Turns FreeType's error codes into exceptions, which main reports.
void check(FT_Error error, const std::string& what) {
    if (error != 0)
        throw std::runtime_error(what + " failed (FreeType error " + std::to_string(error) + ")");
}

struct LibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryHandle = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;
using FaceHandle = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

// FreeType gives these metrics in 64ths of a pixel: 832 is 13 pixels.
float fromFixed26Dot6(FT_Pos value) {
    return static_cast<float>(value) / 64.0f;
}

RenderedGlyph renderGlyph(FT_Face face, char32_t character) {
    // A character the font lacks yields index 0, the missing-glyph shape, so loading goes on
    // without an error.
    FT_UInt index = FT_Get_Char_Index(face, character);
    check(FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT),
          "Rendering character " + std::to_string(character));
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // Blank characters such as the space have an empty bitmap, whose pixel mode does not matter.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows * bitmap.width != 0)
        throw std::runtime_error("Unexpected bitmap format for character " +
                                 std::to_string(character));
    // The row copy below steps forward by pitch and so relies on rows stored from the top down.
    if (bitmap.pitch < 0)
        throw std::runtime_error("Bottom-up bitmap for character " + std::to_string(character));

    RenderedGlyph glyph;
    glyph.character = character;
    glyph.width = bitmap.width;
    glyph.height = bitmap.rows;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.advance = fromFixed26Dot6(slot->advance.x);
    glyph.coverage.resize(size_t(glyph.width) * glyph.height);
    // Copies row by row because pitch may be larger than width. The pixels have to be taken out
    // now, since the face's glyph slot is reused by the next load.
    for (uint32_t row = 0; row < glyph.height; ++row)
        std::copy_n(bitmap.buffer + size_t(row) * bitmap.pitch, glyph.width,
                    glyph.coverage.begin() + std::ptrdiff_t(row) * glyph.width);
    return glyph;
}

RenderedFont renderFont(const std::string& fontPath, uint32_t pixelSize) {
    FT_Library rawLibrary = nullptr;
    check(FT_Init_FreeType(&rawLibrary), "Initializing FreeType");
    // Owned as soon as it exists, so a later exception still releases it. The face is declared
    // after the library and is therefore destroyed first, as it must be, because closing the
    // library also discards its faces.
    LibraryHandle library(rawLibrary);
    FT_Face rawFace = nullptr;
    check(FT_New_Face(library.get(), fontPath.c_str(), 0, &rawFace), "Opening " + fontPath);
    FaceHandle face(rawFace);
    // A width of 0 means the same as the height.
    check(FT_Set_Pixel_Sizes(face.get(), 0, pixelSize), "Setting the pixel size");

    RenderedFont font;
    font.ascender = fromFixed26Dot6(face->size->metrics.ascender);
    font.lineSpacing = fromFixed26Dot6(face->size->metrics.height);
    for (char32_t character = firstPrintable; character <= lastPrintable; ++character)
        font.glyphs.push_back(renderGlyph(face.get(), character));
    // Added last, which keeps the glyphs in ascending code-point order.
    font.glyphs.push_back(renderGlyph(face.get(), defaultCharacter));
    return font;
}

// Places the glyphs left to right in rows of the fixed atlas width, in code-point order.
Atlas packGlyphs(std::vector<RenderedGlyph>& glyphs) {
    uint32_t x = padding;
    uint32_t y = padding;
    uint32_t rowHeight = 0;
    for (RenderedGlyph& glyph : glyphs) {
        // Such a glyph would not fit even in an empty row; the widest allowed is 254 texels.
        if (glyph.width + 2 * padding > atlasWidth)
            throw std::runtime_error("Glyph wider than the atlas");
        // Starts a new row when the glyph and its right padding would cross the edge: at x = 240 a
        // width of 20 needs 261 of 256 texels. The row moves down by the tallest glyph of the
        // finished one.
        if (x + glyph.width + padding > atlasWidth) {
            x = padding;
            y += rowHeight + padding;
            rowHeight = 0;
        }
        glyph.atlasX = x;
        glyph.atlasY = y;
        x += glyph.width + padding;
        rowHeight = std::max(rowHeight, glyph.height);
    }
    Atlas atlas;
    atlas.width = atlasWidth;
    // The last row has not been added to y yet, so its height is counted here.
    atlas.height = y + rowHeight + padding;
    if (atlas.height > maxAtlasDimension)
        throw std::runtime_error("Glyphs do not fit into the atlas");
    // Filling with zeros first gives the padding and the space below shorter glyphs no coverage.
    atlas.pixels.assign(size_t(atlas.width) * atlas.height, 0);
    for (const RenderedGlyph& glyph : glyphs)
        for (uint32_t row = 0; row < glyph.height; ++row)
            std::copy_n(glyph.coverage.begin() + std::ptrdiff_t(row) * glyph.width, glyph.width,
                        atlas.pixels.begin() + std::ptrdiff_t(glyph.atlasY + row) * atlas.width +
                            glyph.atlasX);
    return atlas;
}

// Collects the output with the lowest byte first whatever the host's byte order, so the same font
// gives the same file on different machines.
class ByteWriter {
public:
    void u16(uint16_t value) {
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    }
    void u32(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
    void f32(float value) { u32(std::bit_cast<uint32_t>(value)); }
    void append(const std::vector<uint8_t>& data) {
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    const std::vector<uint8_t>& data() const { return bytes; }

private:
    std::vector<uint8_t> bytes;
};

// Refuses a value that a plain cast would silently cut down; 65536 would become 0.
uint16_t atlasCoordinate(uint32_t value) {
    if (value > 0xFFFF)
        throw std::runtime_error("Atlas coordinate does not fit the file format");
    return static_cast<uint16_t>(value);
}

// Lays out the file: a header, one 24-byte record per glyph, then the atlas bytes. The order and
// width of each field are the format itself, so a change here needs the same change in the reader
// and a new version number. The glyphs must already have been packed.
std::vector<uint8_t> encodeFont(const RenderedFont& font, const Atlas& atlas) {
    namespace File = Vantor::SpriteFontFile;
    ByteWriter writer;
    writer.append({std::begin(File::magic), std::end(File::magic)});
    writer.u32(File::version);
    writer.u32(atlas.width);
    writer.u32(atlas.height);
    writer.f32(font.lineSpacing);
    writer.u32(defaultCharacter);
    writer.u32(static_cast<uint32_t>(font.glyphs.size()));
    for (const RenderedGlyph& glyph : font.glyphs) {
        writer.u32(glyph.character);
        writer.u16(atlasCoordinate(glyph.atlasX));
        writer.u16(atlasCoordinate(glyph.atlasY));
        writer.u16(atlasCoordinate(glyph.width));
        writer.u16(atlasCoordinate(glyph.height));
        writer.f32(static_cast<float>(glyph.left));
        // Turns a height above the baseline into a distance below the top of the line: with an
        // ascender of 15 and a top of 12 the glyph is drawn 3 pixels down.
        writer.f32(font.ascender - static_cast<float>(glyph.top));
        writer.f32(glyph.advance);
    }
    // The pixels carry no length of their own; it follows from the width and height in the header.
    writer.append(atlas.pixels);
    return writer.data();
}

// Writes next to the target and renames, so a failed run never leaves a partial font behind.
void writeFileReplacing(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    // A bare file name has no parent path, so there is no folder to create.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        // The inner scope closes the file before it is renamed.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        // Flushing here brings out errors such as a full disk while they can still be thrown; the
        // destructor would swallow them.
        if (!file.flush())
            throw std::runtime_error("Cannot write " + temporary.string());
    }
    // The temporary file lies in the target's own folder, so the rename stays within one directory
    // and replaces an existing font in one step.
    std::filesystem::rename(temporary, path);
}

uint32_t parsePixelSize(const std::string& text) {
    uint32_t size = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    // Comparing end with the end of the text rejects trailing characters, as in "16px". A number
    // too large for the type sets the error code, and an empty argument does too.
    if (error != std::errc() || end != text.data() + text.size() || size == 0 || size > 256)
        throw std::runtime_error("Pixel size must be a whole number from 1 to 256: " + text);
    return size;
}

} // namespace

// Runs the stages in order and returns 2 for wrong usage, 1 for a failure and 0 for success.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <font.ttf> <pixel size> <output.spritefont>\n", argv[0]);
        return 2;
    }
    try {
        RenderedFont font = renderFont(argv[1], parsePixelSize(argv[2]));
        // Has to come before encodeFont, because it stores the atlas positions in the glyphs of
        // font.
        Atlas atlas = packGlyphs(font.glyphs);
        writeFileReplacing(argv[3], encodeFont(font, atlas));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vantor_fontgen: %s\n", error.what());
        return 1;
    }
    return 0;
}
