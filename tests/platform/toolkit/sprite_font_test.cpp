/*
 * Checks a generated sprite font in two ways. The fixture loads the real font and compares
 * measuring and layout with the font's own glyph records, so few expected values depend on the
 * typeface. The file tests copy the same font into memory, damage one field or length at a time,
 * write the copy to a temporary folder and expect the constructor to throw with a fitting reason.
 * Both halves meet in the default glyph, which the layout falls back to and which the loader
 * insists on finding.
 */
#include "platform/toolkit/sprite_font.h"

#include "support/test_application.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

namespace Vantor {
namespace {

using Testing::readFile;
using Testing::TempFolder;
using Testing::writeFile;
namespace File = SpriteFontFile;
using ::testing::HasSubstr;

const std::string fontPath = "Assets/Fonts/open_sans/open_sans_14.spritefont";

class SpriteFontTest : public ::testing::Test {
protected:
    SpriteFont font{fontPath};

    const SpriteFont::Glyph& glyph(char32_t c) const { return font.findGlyph(c); }
};

TEST_F(SpriteFontTest, GeneratedFontHasEveryPrintableAsciiGlyphInsideItsAtlas) {
    for (char32_t c = 32; c <= 126; ++c) {
        // This check has to come first: findGlyph hands out the default glyph for a missing
        // character, so the advance alone would look fine even with a gap in the font.
        ASSERT_TRUE(font.containsCharacter(c)) << "code point " << uint32_t(c);
        EXPECT_GT(glyph(c).advance, 0.0f) << "code point " << uint32_t(c);
    }
    EXPECT_EQ(font.defaultCharacter(), U'\uFFFD');
    EXPECT_TRUE(font.containsCharacter(U'\uFFFD'));
    EXPECT_GT(font.lineSpacing(), 14.0f);
    EXPECT_LT(font.lineSpacing(), 24.0f);
    // Fatal on failure, because the loop below indexes the pixels by y * width + x and relies on
    // one element per texel.
    ASSERT_EQ(font.atlasPixels().size(), size_t(font.atlasWidth()) * font.atlasHeight());

    // Every visible glyph shows coverage in its own rectangle.
    for (const SpriteFont::Glyph& g : font.glyphs()) {
        // The space only moves the pen, so it needs no rectangle and no coverage.
        if (g.character == U' ')
            continue;
        ASSERT_GT(g.source.width * g.source.height, 0u) << "code point " << uint32_t(g.character);
        uint32_t covered = 0;
        for (uint32_t y = g.source.y; y < g.source.y + g.source.height; ++y)
            for (uint32_t x = g.source.x; x < g.source.x + g.source.width; ++x)
                covered += font.atlasPixels()[size_t(y) * font.atlasWidth() + x] > 0;
        EXPECT_GT(covered, 0u) << "code point " << uint32_t(g.character);
    }
}

TEST_F(SpriteFontTest, MeasuresLinesByAdvanceAndLineSpacing) {
    float2 hello = font.measureString("Hello");
    EXPECT_GT(hello.x, hello.y);
    EXPECT_FLOAT_EQ(hello.y, font.lineSpacing());
    // A line's width is the plain sum of advances, with no kerning between pairs.
    EXPECT_FLOAT_EQ(font.measureString("ab").x, glyph('a').advance + glyph('b').advance);

    float2 twoLines = font.measureString("Hello\nWorld!!");
    EXPECT_FLOAT_EQ(twoLines.y, 2.0f * font.lineSpacing());
    // The widest line decides the width, here the second one. A carriage return before the newline
    // must add nothing, or the \r\n form would come out wider.
    EXPECT_FLOAT_EQ(twoLines.x, font.measureString("World!!").x);
    EXPECT_FLOAT_EQ(font.measureString("Hello\r\nWorld!!").x, twoLines.x);

    EXPECT_FLOAT_EQ(font.measureString("").x, 0.0f);
    // Empty text has no height at all, not that of one blank line.
    EXPECT_FLOAT_EQ(font.measureString("").y, 0.0f);
}

TEST_F(SpriteFontTest, LayoutAdvancesLeftToRightAndStartsNewLinesBelow) {
    const float2 origin{10.0f, 20.0f};
    std::vector<GlyphQuad> quads = font.layoutString("Hi you\nA", origin);
    // Of the 8 characters the space and the newline give no quad, which leaves H, i, y, o, u and A
    // at indices 0 to 5.
    ASSERT_EQ(quads.size(), 6u); // the space draws nothing

    const std::string firstLine = "Hiyou";
    for (size_t i = 0; i < firstLine.size(); ++i) {
        const SpriteFont::Glyph& g = glyph(firstLine[i]);
        EXPECT_EQ(quads[i].source.x, g.source.x);
        EXPECT_EQ(quads[i].source.y, g.source.y);
        EXPECT_FLOAT_EQ(quads[i].screen.width, float(g.source.width));
        EXPECT_FLOAT_EQ(quads[i].screen.height, float(g.source.height));
        // The glyph offsets count from the pen and the top of the line, not from a baseline.
        EXPECT_FLOAT_EQ(quads[i].screen.y, origin.y + g.offsetY);
        if (i > 0) {
            EXPECT_GT(quads[i].screen.x, quads[i - 1].screen.x);
        }
    }
    EXPECT_FLOAT_EQ(quads[0].screen.x, origin.x + glyph('H').offsetX);
    // The undrawn space still moves the pen, so y, the third quad, starts after three advances.
    float penAfterSpace = glyph('H').advance + glyph('i').advance + glyph(' ').advance;
    EXPECT_FLOAT_EQ(quads[2].screen.x, origin.x + penAfterSpace + glyph('y').offsetX);

    // A newline puts the pen back to the origin's x, not to 0, and moves it down by one line
    // spacing.
    EXPECT_FLOAT_EQ(quads[5].screen.x, origin.x + glyph('A').offsetX);
    EXPECT_FLOAT_EQ(quads[5].screen.y, origin.y + font.lineSpacing() + glyph('A').offsetY);

    // Appending keeps what the caller already has.
    font.layoutString("x", origin, quads);
    EXPECT_EQ(quads.size(), 7u);
}

TEST_F(SpriteFontTest, CharactersWithoutGlyphUseTheDefaultGlyph) {
    const SpriteFont::Glyph& fallback = glyph(U'\uFFFD');
    // Addresses are compared, so the lookup has to return the very same record and not just an
    // equal one.
    EXPECT_EQ(&glyph(U'\u4E2D'), &fallback);
    EXPECT_EQ(&glyph(U'\t'), &fallback);
    // The UTF-8 cases below rely on this character having no glyph.
    EXPECT_FALSE(font.containsCharacter(U'\u00E9'));

    // Two-byte UTF-8, a lone continuation byte, a truncated sequence and an encoded surrogate.
    for (std::string text : {"\xC3\xA9", "\x80", "\xE2\x82", "\xED\xA0\x80"}) {
        std::vector<GlyphQuad> quads = font.layoutString(text, {0.0f, 0.0f});
        // How many default glyphs a malformed sequence yields is left open; it must only yield
        // some and nothing else. The well-formed two-byte character below must give exactly one,
        // not one per byte.
        ASSERT_FALSE(quads.empty());
        for (const GlyphQuad& quad : quads) {
            EXPECT_EQ(quad.source.x, fallback.source.x);
            EXPECT_EQ(quad.source.y, fallback.source.y);
        }
    }
    EXPECT_EQ(font.layoutString("\xC3\xA9", {}).size(), 1u);
    EXPECT_FLOAT_EQ(font.measureString("a\xC3\xA9").x, glyph('a').advance + fallback.advance);
}

TEST(SpriteFontFileTest, MissingFileIsRefused) {
    TempFolder folder;
    EXPECT_THROW(SpriteFont(folder / "absent.spritefont"), std::runtime_error);
}

// Byte surgery on the generated file.
void putU32(std::string& bytes, size_t offset, uint32_t value) {
    // memcpy works at offsets that are not aligned for the type. Nothing checks the range, so
    // offset + 4 must lie within the string.
    std::memcpy(bytes.data() + offset, &value, 4);
}
uint32_t getU32(const std::string& bytes, size_t offset) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}
void putU16(std::string& bytes, size_t offset, uint16_t value) {
    std::memcpy(bytes.data() + offset, &value, 2);
}
size_t glyphOffset(size_t index) {
    // Records of fixed size follow the header directly, so record 33 starts at headerSize + 33 *
    // glyphRecordSize.
    return File::headerSize + index * File::glyphRecordSize;
}

// Why loading fails, or "" when the font loads.
std::string refusal(const std::filesystem::path& path) {
    // Only std::runtime_error counts as a refusal; an exception of another type escapes and fails
    // the test.
    try {
        SpriteFont font(path);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST(SpriteFontFileTest, BrokenFilesAreRefused) {
    const std::string original = readFile(fontPath);
    ASSERT_GT(original.size(), File::headerSize);
    const uint32_t glyphCount = getU32(original, File::glyphCountOffset);
    // Records are sorted by code point and begin at the space, 32, without gaps up to here, so 'A'
    // (65) is record 33.
    const size_t glyphA = 'A' - 32;

    struct Case {
        const char* name;
        const char* reason;
        std::function<void(std::string&)> damage;
    };
    // Each case breaks one rule and names a piece of the message that rule must produce. A glyph
    // count off by one is plausible in itself and shows up as a wrong file size, while 0 and
    // 0xFFFFFFFF are refused as counts. Floats are damaged through their bits, such as 0x7FC00000
    // for NaN. The largest offset guards against wrapping: in 16 bits 0xFFFF + 10 would come out
    // as 9 and seem to lie inside.
    const Case cases[] = {
        {"empty", "truncated header", [](std::string& b) { b.clear(); }},
        {"truncated header", "truncated header",
         [](std::string& b) { b.resize(File::headerSize - 1); }},
        {"truncated glyphs", "size", [](std::string& b) { b.resize(glyphOffset(3) + 5); }},
        {"one atlas byte short", "size", [](std::string& b) { b.pop_back(); }},
        {"trailing byte", "size", [](std::string& b) { b.push_back('\0'); }},
        {"wrong magic", "magic", [](std::string& b) { b[0] = 'X'; }},
        {"newer version", "version", [](std::string& b) { putU32(b, File::versionOffset, 2); }},
        {"glyph count too high", "size",
         [&](std::string& b) { putU32(b, File::glyphCountOffset, glyphCount + 1); }},
        {"glyph count too low", "size",
         [&](std::string& b) { putU32(b, File::glyphCountOffset, glyphCount - 1); }},
        {"glyph count huge", "glyph count",
         [](std::string& b) { putU32(b, File::glyphCountOffset, 0xFFFFFFFFu); }},
        {"no glyphs", "glyph count", [](std::string& b) { putU32(b, File::glyphCountOffset, 0); }},
        {"atlas taller than stored", "size",
         [&](std::string& b) {
             // One more row asks for another atlas width of bytes that the file does not have.
             putU32(b, File::atlasHeightOffset, getU32(b, File::atlasHeightOffset) + 1);
         }},
        {"atlas width zero", "atlas size",
         [](std::string& b) { putU32(b, File::atlasWidthOffset, 0); }},
        {"atlas huge", "atlas size",
         [](std::string& b) { putU32(b, File::atlasWidthOffset, 0x80000000u); }},
        {"line spacing zero", "line spacing",
         [](std::string& b) { putU32(b, File::lineSpacingOffset, 0); }},
        {"line spacing NaN", "line spacing",
         [](std::string& b) { putU32(b, File::lineSpacingOffset, 0x7FC00000u); }},
        {"default character without glyph", "default character",
         [](std::string& b) { putU32(b, File::defaultCharacterOffset, 0x4E2D); }},
        {"glyphs out of order", "order",
         [&](std::string& b) { putU32(b, glyphOffset(glyphA), getU32(b, glyphOffset(0))); }},
        {"code point out of range", "code point",
         [&](std::string& b) { putU32(b, glyphOffset(glyphCount - 1), 0x110000); }},
        {"rectangle wider than the atlas", "outside the atlas",
         [&](std::string& b) {
             // A rectangle as wide as the atlas fits only at x = 0, so this case counts on 'A' not
             // standing in the first column.
             putU16(b, glyphOffset(glyphA) + 8, uint16_t(getU32(b, File::atlasWidthOffset)));
         }},
        {"rectangle below the atlas", "outside the atlas",
         [&](std::string& b) {
             // Rows run from 0 to height - 1, so a y equal to the height is the first one outside.
             putU16(b, glyphOffset(glyphA) + 6, uint16_t(getU32(b, File::atlasHeightOffset)));
         }},
        {"rectangle at the largest offset", "outside the atlas",
         [&](std::string& b) { putU16(b, glyphOffset(glyphA) + 4, 0xFFFF); }},
        {"advance infinite", "not finite",
         [&](std::string& b) { putU32(b, glyphOffset(glyphA) + 20, 0x7F800000u); }},
    };

    TempFolder folder;
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the damage from adding up.
        std::string bytes = original;
        c.damage(bytes);
        writeFile(folder / "broken.spritefont", bytes);
        // If the font loads after all, refusal returns "", which contains none of the reasons, so
        // the case fails.
        EXPECT_THAT(refusal(folder / "broken.spritefont"), HasSubstr(c.reason)) << c.name;
    }

    // The untouched copy still loads, so the refusals above come from the damage.
    writeFile(folder / "intact.spritefont", original);
    EXPECT_EQ(refusal(folder / "intact.spritefont"), "");
}

} // namespace
} // namespace Vantor
