// The demo's screenshot, headless and in a window, shows the statistics text in the top-left
// corner.

#include "support/screenshot_image.h"
#include "support/test_application.h"

#include <gtest/gtest.h>

using namespace Vantor::Testing;

// Runs the demo once headless and once in a window, with the same scripted key press, and counts
// statistics-coloured pixels in the resulting screenshot. The top-left corner must hold some and
// the lower right none.
class ScreenText : public ::testing::TestWithParam<bool> {};

TEST_P(ScreenText, ScreenshotShowsTheStatisticsInTheTopLeftCorner) {
    const bool windowed = GetParam();
    RunFolder run;
    // The key goes down at frame 3 and up at frame 4, so the screenshot falls inside the 8 frames
    // run.
    writeFile(run / "keys.txt", "3 down 0x78\n4 up 0x78\n");
    const std::string arguments = "--frames 8 --fixed-dt 0.02 --input keys.txt";
    const auto result = run.runDemo(windowed ? arguments : "--headless " + arguments, windowed);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(loggedErrorsIn(run / "vantor_output.log"), std::vector<std::string>{});
    const Image shot = loadImage(run.screenshotFolder() / "screenshot_0.png");
    ASSERT_NE(shot.pixels, nullptr);
    // The minimum size keeps the 200 x 100 corner inside the picture and apart from the lower
    // region, which at 400 x 300 starts at (200, 190).
    ASSERT_GE(shot.width, 400);
    ASSERT_GE(shot.height, 300);

    // The statistics are green above 30 frames per second and red below: pure colours only.
    const auto statisticsColour = [](const stbi_uc* pixel) {
        const bool green = pixel[1] > 200 && pixel[0] < 60 && pixel[2] < 60;
        const bool red = pixel[0] > 200 && pixel[1] < 60 && pixel[2] < 60;
        return green || red;
    };
    EXPECT_GT(countPixels(shot, 0, 0, 200, 100, statisticsColour), 50);
    // Zero matches here show that the scene itself does not pass for text.
    EXPECT_EQ(countPixels(shot, shot.width / 2, shot.height / 2 + 40, shot.width, shot.height,
                          statisticsColour),
              0);
}

INSTANTIATE_TEST_SUITE_P(HeadlessAndWindowed, ScreenText, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Windowed" : "Headless"; });
