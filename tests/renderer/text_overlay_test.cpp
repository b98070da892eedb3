/*
 * Checks font loading, the text queue and the wording of the pass timings without drawing anything
 * to look at. The overlays are built without a device, so results show only in returned values,
 * the queue and the logged errors. A font has to load before text is accepted, and drawing then
 * empties the queue.
 */
#include "renderer/text_overlay.h"

#include "support/test_application.h"

#include <gtest/gtest.h>

namespace Vantor {
namespace {

using Testing::TempFolder;
using Testing::TestApplication;
using Testing::writeFile;

const std::string fontPath = "Assets/Fonts/open_sans/open_sans_14.spritefont";

TEST(TextOverlayTest, LoadsTheFontOncePerPath) {
    TestApplication application;
    TextOverlay overlay;
    ASSERT_TRUE(overlay.loadFont(fontPath));
    const SpriteFont* loaded = overlay.font(fontPath);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->containsCharacter(U'A'));

    EXPECT_TRUE(overlay.loadFont(fontPath));
    // The same pointer shows that the second load kept the existing font, so pointers handed out
    // earlier stay good.
    EXPECT_EQ(overlay.font(fontPath), loaded);
    EXPECT_TRUE(application.loggedErrors().empty());
}

TEST(TextOverlayTest, UnreadableFontsFailWithAnErrorLineAndQueueNothing) {
    TestApplication application;
    TempFolder folder;
    const std::string notAFont = (folder / "not_a_font.spritefont").string();
    writeFile(notAFont, "plain text, not a sprite font");
    const std::string absent = (folder / "absent.spritefont").string();

    TextOverlay overlay;
    // One file exists with the wrong content and the other does not exist; both must end in the
    // same kind of error line.
    EXPECT_FALSE(overlay.loadFont(notAFont));
    EXPECT_FALSE(overlay.loadFont(absent));
    EXPECT_FALSE(overlay.hasFont());
    EXPECT_EQ(overlay.font(notAFont), nullptr);
    EXPECT_EQ(application.loggedErrors(),
              (std::vector<std::string>{"Unable to load font:  " + notAFont,
                                        "Unable to load font:  " + absent}));

    overlay.queueText({"ignored", {1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}});
    EXPECT_TRUE(overlay.queuedTexts().empty());
}

TEST(TextOverlayTest, QueuedTextsStayInOrderUntilDrawn) {
    TestApplication application;
    TextOverlay overlay;
    ASSERT_TRUE(overlay.loadFont(fontPath));
    overlay.queueText({"first", {1.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}});
    overlay.queueText({"second", {1.0f, 20.0f}, {1.0f, 0.0f, 0.0f, 1.0f}});
    ASSERT_EQ(overlay.queuedTexts().size(), 2u);
    EXPECT_EQ(overlay.queuedTexts()[0].text, "first");
    EXPECT_EQ(overlay.queuedTexts()[1].text, "second");
    // The queued text named no font, so the key was filled in by the overlay.
    EXPECT_EQ(overlay.queuedTexts()[1].fontKey, fontPath) << "drawn in the first font loaded";

    // Even with no device to draw on, the queue must be emptied, or texts would pile up.
    overlay.drawQueuedText();
    EXPECT_TRUE(overlay.queuedTexts().empty());
}

TEST(PassTimingsTextTest, NamesHowTheTimesWereTakenAndGivesOneLineAPass) {
    // The first number is the pass time, rounded from 3.254 to 3.25, and the second is the CPU
    // time, which only the synchronous form prints.
    const std::vector<PassTime> averages = {{"geometry", 3.254, 5.5}, {"point lights", 0.5, 0.75}};
    EXPECT_EQ(passTimingsText(averages, ProfilingMode::Synchronous),
              "Pass times (waited for, last second):\n"
              "  geometry:  3.25 ms (CPU 5.50 ms)\n"
              "  point lights:  0.50 ms (CPU 0.75 ms)\n");
    EXPECT_EQ(passTimingsText(averages, ProfilingMode::Timestamps),
              "Pass times (GPU timestamps, last second):\n"
              "  geometry:  3.25 ms\n"
              "  point lights:  0.50 ms\n");
}

} // namespace
} // namespace Vantor
