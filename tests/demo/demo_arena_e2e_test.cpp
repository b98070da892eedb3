// A headless run of the demo shows the lit arena once the demonstration scene has loaded.

#include "support/screenshot_image.h"
#include "support/test_application.h"

#include <gtest/gtest.h>

using namespace Vantor::Testing;

TEST(DemoArena, ScreenshotAfterLoadingShowsTheLitFloorBelowTheHorizon) {
    RunFolder run;
    // A headless run waits for the arena before its first frame; the floor fills the lower half.
    writeFile(run / "keys.txt", "2 down 0x78\n3 up 0x78\n");
    const auto result =
        run.runDemo("--headless --frames 4 --fixed-dt 0.016 --input keys.txt", false);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(loggedErrorsIn(run / "vantor_output.log"), std::vector<std::string>{});
    const Image shot = loadImage(run.screenshotFolder() / "screenshot_0.png");
    ASSERT_NE(shot.pixels, nullptr);

    // Below the status texts, away from the left edge where they stand.
    const int top = shot.height / 2 + 40;
    const int area = (shot.width - 200) * (shot.height - top);
    const auto lit = [](const stbi_uc* p) { return p[0] + p[1] + p[2] > 3 * 15; };
    EXPECT_GT(countPixels(shot, 200, top, shot.width, shot.height, lit), area * 9 / 10);
}
