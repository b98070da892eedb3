/*
 * Checks the font generator from both ends. When the build supplies the generator and a typeface,
 * it is run through the shell, and its output and failures are examined. The other tests load the
 * font in Assets through SpriteFont and check atlas spacing and metrics, so they need no
 * generator.
 */
#include "platform/toolkit/sprite_font.h"

#include "support/test_application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace Vantor {
namespace {

using Testing::readFile;
using Testing::TempFolder;

const std::string fontPath = "Assets/Fonts/open_sans/open_sans_14.spritefont";

#if defined(VANTOR_FONTGEN_BINARY) && defined(VANTOR_FONT_TTF)
// Returns the status from std::system, which callers compare only with zero. Error text is
// discarded because some runs are meant to fail.
int runFontgen(const std::string& ttf, const std::string& size, const std::filesystem::path& out) {
    std::string command = std::string("'") + VANTOR_FONTGEN_BINARY + "' '" + ttf + "' '" + size +
                          "' '" + out.string() + "' 2>/dev/null";
    return std::system(command.c_str());
}

TEST(FontgenTest, OutputIsTheSameOnEveryRun) {
    TempFolder folder;
    // Nothing here creates folder "a", so the generator has to make the missing parent itself.
    ASSERT_EQ(runFontgen(VANTOR_FONT_TTF, "14", folder / "a" / "font.spritefont"), 0);
    ASSERT_EQ(runFontgen(VANTOR_FONT_TTF, "14", folder / "b.spritefont"), 0);
    const std::string first = readFile(folder / "a" / "font.spritefont");
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, readFile(folder / "b.spritefont"));
    // Ties the font in Assets to the generator: a change to either one, or to the typeface, means
    // generating the file again.
    EXPECT_EQ(first, readFile(fontPath));
}

TEST(FontgenTest, FailuresLeaveNoFileBehind) {
    TempFolder folder;
    const auto out = folder / "font.spritefont";
    EXPECT_NE(runFontgen((folder / "absent.ttf").string(), "14", out), 0);
    EXPECT_NE(runFontgen(VANTOR_FONT_TTF, "0", out), 0);
    // A size with trailing text must be refused, not read as 14.
    EXPECT_NE(runFontgen(VANTOR_FONT_TTF, "14px", out), 0);
    // Looks at the whole folder, so a leftover temporary file fails too.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}
#endif

// Rectangles that merely touch do not overlap: with a at x 0, width 10, and b at x 10, the test 10
// < 10 fails.
bool overlaps(const AtlasRect& a, const AtlasRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

// A rectangle grown by one texel on each side, for the blank border filtering relies on.
AtlasRect withBorder(const AtlasRect& r) {
    // Needs x and y of at least 1, which the test asserts before calling this.
    return {r.x - 1, r.y - 1, r.width + 2, r.height + 2};
}

TEST(FontgenTest, GlyphsKeepABlankBorderInTheAtlas) {
    SpriteFont font(fontPath);
    const auto& glyphs = font.glyphs();
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const AtlasRect& r = glyphs[i].source;
        if (r.width == 0)
            continue;
        ASSERT_GE(r.x, 1u);
        ASSERT_GE(r.y, 1u);
        // Strictly less leaves a blank last column: in an atlas 256 wide, a glyph may use columns
        // up to 254.
        EXPECT_LT(r.x + r.width, font.atlasWidth());
        EXPECT_LT(r.y + r.height, font.atlasHeight());
        for (size_t j = 0; j < glyphs.size(); ++j)
            if (j != i && glyphs[j].source.width > 0) {
                // Only one rectangle is grown, so neighbours may share a single blank texel. A
                // glyph at x 1, width 10, allows the next in its row to start at 12.
                EXPECT_FALSE(overlaps(withBorder(r), glyphs[j].source))
                    << uint32_t(glyphs[i].character) << " touches "
                    << uint32_t(glyphs[j].character);
            }
    }
}

TEST(FontgenTest, MetricsFollowTheFontAtFourteenPixels) {
    SpriteFont font(fontPath);
    // Capitals stand on the baseline, at the same depth below the line's top.
    const float baseline = font.findGlyph('H').offsetY + font.findGlyph('H').source.height;
    // Only letters with flat feet are listed; round ones such as O usually dip slightly below the
    // baseline.
    for (char c : std::string("ABEHIKLMNTXZ"))
        EXPECT_FLOAT_EQ(font.findGlyph(c).offsetY + font.findGlyph(c).source.height, baseline) << c;
    // A capital is roughly 10 px tall at 14 px; descenders reach below the baseline.
    EXPECT_GE(font.findGlyph('H').source.height, 9u);
    EXPECT_LE(font.findGlyph('H').source.height, 11u);
    EXPECT_GT(font.findGlyph('g').offsetY + font.findGlyph('g').source.height, baseline);
    EXPECT_LT(baseline, font.lineSpacing());
    // Proportional: 'W' is wider than 'i'.
    EXPECT_GT(font.findGlyph('W').advance, font.findGlyph('i').advance);
}

} // namespace
} // namespace Vantor
