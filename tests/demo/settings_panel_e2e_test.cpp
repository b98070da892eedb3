// The settings panel in a headless run: F1 shows it over the picture, a click on one of its
// switches changes the picture, and once F1 hides it again a click at the same place reaches
// the scene instead.

#include "support/screenshot_image.h"
#include "support/test_application.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Vantor::Testing;

namespace {

// Pixels of the rectangle that differ between two shots by more than a trace.
int changedPixels(const Image& a, const Image& b, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const stbi_uc* p = a.at(x, y);
            const stbi_uc* q = b.at(x, y);
            count += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 30;
        }
    return count;
}

// The mean of the three channels over the rectangle, 0 to 255.
double meanBrightness(const Image& image, int left, int top, int right, int bottom) {
    double sum = 0.0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            sum += image.at(x, y)[0] + image.at(x, y)[1] + image.at(x, y)[2];
    return sum / (3.0 * (right - left) * (bottom - top));
}

} // namespace

TEST(SettingsPanel, ShowsOnF1AndItsToneMappingSwitchChangesThePicture) {
    RunFolder run;
    // The cursor starts at the centre (400, 300) of the 800 x 600 client area; the panel opens
    // at its right edge with "Tone mapping" in the second column of its fifth row of switches.
    writeFile(run / "keys.txt", "1 down 0x78\n2 up 0x78\n" // screenshot 0: no panel
                                "2 down 0x70\n3 up 0x70\n" // F1 shows the panel
                                "4 down 0x78\n5 up 0x78\n" // screenshot 1: the panel
                                "5 move 198 -139\n"        // onto "Tone mapping"
                                "6 button left down\n7 button left up\n"
                                "8 down 0x78\n9 up 0x78\n"  // screenshot 2: switched off
                                "9 down 0x70\n10 up 0x70\n" // F1 hides the panel
                                "11 button left down\n12 button left up\n"
                                "13 down 0x78\n14 up 0x78\n"); // screenshot 3
    const auto result =
        run.runDemo("--headless --frames 15 --fixed-dt 1.0 --input keys.txt", false);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(loggedErrorsIn(run / "vantor_output.log"), std::vector<std::string>{});
    Image shots[4];
    for (int i = 0; i < 4; ++i) {
        shots[i] = loadImage(run.screenshotFolder() / ("screenshot_" + std::to_string(i) + ".png"));
        ASSERT_NE(shots[i].pixels, nullptr) << "screenshot " << i;
        ASSERT_EQ(shots[i].width, 800);
        ASSERT_EQ(shots[i].height, 600);
    }
    // The panel covers the right half below the top edge; the scene shows left of it, right of
    // the statistics text.
    const auto panelChanges = [&](int a, int b) {
        return changedPixels(shots[a], shots[b], 420, 30, 780, 580);
    };
    // Without tone mapping the lit scene saturates: far brighter than the same view mapped.
    double scene[4];
    for (int i = 0; i < 4; ++i)
        scene[i] = meanBrightness(shots[i], 200, 0, 395, 600);
    const int panelArea = 360 * 550;

    EXPECT_GT(panelChanges(0, 1), panelArea / 2) << "F1 shows the panel";
    EXPECT_GT(scene[2] - scene[1], 40.0) << "the switch turns tone mapping off";
    EXPECT_LT(std::abs(scene[1] - scene[0]), 10.0) << "opening the panel changes no setting";
    EXPECT_GT(panelChanges(2, 3), panelArea / 2) << "F1 hides the panel";
    EXPECT_GT(scene[3] - scene[1], 40.0)
        << "a click where the hidden panel's switch was leaves tone mapping off";
}
