// Golden images of the demonstration: fixed views of the arena, each flown to by a script of
// input events in a headless run with a fixed frame time, compared with tests/golden/<view>.png.

#include "support/golden_image.h"
#include "support/test_application.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

using namespace Vantor::Testing;

namespace {

// Small enough to render quickly on a software driver, large enough to show the scene.
// Six probe faces a frame: each probe is captured whole in one frame, all six within six.
constexpr const char* goldenSettings = "[Graphics]\ni_clientWidth=320\ni_clientHeight=240\n"
                                       "[Renderer]\ni_environmentMapRenderStepsPerFrame=6\n";
constexpr const char* frameTime = "0.25"; // W, S, A and D fly the camera 2.5 units a frame

// A view: its name, the input events that fly the camera there and the number of frames; the
// screenshot is taken of the last frame, after the camera has rested for a few frames. Renderer
// settings of its own, if any, follow the golden settings.
struct DemoView {
    const char* name;
    const char* script;
    int frames;
    const char* rendererSettings = "";
};

// Turned round, straight down to eye height, tilted a little down: the floor towards the south
// wall, which it reflects, with the balls lying on it.
constexpr const char* lowOverTheFloor =
    "0 move 50 0\n1 move 0 9\n2 down W\n21 up W\n21 move 0 -20\n22 down D\n30 up D\n";

// The camera starts at (0, 50, 35), looking at the arena's centre 0.96 radians below the
// horizon. A mouse count turns it by a quarter of the frame time in radians, 1/16 here:
// negative DY counts tilt it up, positive DX counts turn it from -z toward -x. A strafes along
// +x while the camera looks along -z, D along +x while it looks along +z.
const DemoView views[] = {
    {"demo_start", "", 4},
    // The floor's far edge just below the middle, the gallery beyond the arena wall.
    {"demo_horizon", "0 move 0 -12\n", 5},
    // Turned round, straight down to eye height, level again: the south wall over the floor.
    {"demo_wall", "0 move 50 0\n1 move 0 9\n2 down W\n21 up W\n21 move 0 -21\n22 down D\n30 up D\n",
     34},
    // Down to eye height, to x = 35, along -z into the gallery, then turned to look down it
    // past the soldier copy and the glowing columns.
    {"demo_gallery",
     "0 down W\n23 up W\n23 move 0 -15\n24 down A\n38 up A\n38 down W\n80 up W\n"
     "80 move 25 0\n",
     84},
    // Down to eye height, level, a little along +x and -z, tilted down: the black box, the
    // cement ball and the soldiers standing on the floor, where ambient occlusion darkens the
    // contacts.
    {"demo_contact",
     "0 down W\n23 up W\n23 move 0 -15\n24 down A\n26 up A\n26 down W\n29 up W\n29 move 0 6\n", 34},
    // Turned to -x and tilted up to the sun, 44 degrees over the horizon, with its light streaks.
    {"demo_sky", "0 move 25 -28\n", 4},
    // E held for seven frames turns the sun to 5 degrees over the horizon; level towards it.
    {"demo_sunset", "0 down E\n0 move 25 -15\n7 up E\n", 10},
    // Level, along -z past the wire fence, along +x beside it, then straight down to 6 m over
    // the floor: the sun's shadow of the fence, with its holes.
    {"demo_fence_shadow",
     "0 move 0 -15\n0 down W\n29 up W\n29 down A\n54 up A\n54 move 0 25\n55 down W\n"
     "71 up W\n",
     74},
    // The sun set (E held), then over the material spheres looking down: each sphere throws a
    // shadow from each of the three coloured point lights beside them.
    {"demo_point_shadows",
     "0 down E\n0 move 0 -15\n0 down W\n14 up W\n14 down D\n24 up E\n48 up D\n"
     "48 move 0 20\n49 down W\n58 up W\n",
     60},
    // The sun set, high over the fence and the spot light beside it, looking down: the fence's
    // wires cut a shadow into the spot's cone of light on the floor.
    {"demo_spot_shadow",
     "0 down E\n0 move 0 -15\n0 down W\n24 up E\n30 up W\n30 down A\n54 up A\n"
     "54 move 0 25\n55 down W\n60 up W\n",
     64},
    // E held for five frames lowers the sun; turned so that it stands left of the centre over
    // the arena wall: the flare's ghosts cross the centre towards the lower right through the
    // lens dirt, and the sunlit top of the wall glows.
    {"demo_glare", "0 down E\n0 move 31 -17\n5 up E\n", 8},
    // Straight down to eye height, level, then along -z towards the mirror sphere, which has
    // fallen and rolled near the centre: it reflects the floor and the sky around it.
    {"demo_mirror_sphere", "0 move 0 9\n1 down W\n19 up W\n19 move 0 -22\n20 down W\n32 up W\n",
     36},
    // Turned to -x and flown down and along -z to the material samples: the gold metal row in
    // front, smooth to the left and rough to the right, reflects the sky and the floor sharply
    // on the smooth spheres and blurred on the rough ones.
    {"demo_metal_samples", "0 move 25 -6\n1 down W\n1 down A\n15 up A\n31 up W\n31 move 0 -6\n",
     35},
    // The same low view across the floor in each reflection mode: none, the depth-pyramid cone
    // tracing (the default) and the linear ray marching.
    {"demo_floor_no_reflections", lowOverTheFloor, 34, "i_enableScreenSpaceReflections=0\n"},
    {"demo_floor_hi_z_reflections", lowOverTheFloor, 34, "i_enableScreenSpaceReflections=1\n"},
    {"demo_floor_linear_reflections", lowOverTheFloor, 34, "i_enableScreenSpaceReflections=2\n"},
};

// Names the view in test listings instead of dumping its bytes.
void PrintTo(const DemoView& view, std::ostream* out) {
    *out << view.name;
}

class GoldenDemoView : public ::testing::TestWithParam<DemoView> {};

std::string withScreenshotAtLastFrame(const DemoView& view) {
    return std::string(view.script) + std::to_string(view.frames - 1) + " down 0x78\n";
}

} // namespace

TEST_P(GoldenDemoView, MatchesItsReferenceImage) {
    const DemoView& view = GetParam();
    RunFolder run;
    writeFile(run / "vantordemo_config.ini", std::string(goldenSettings) + view.rendererSettings);
    writeFile(run / "view.txt", withScreenshotAtLastFrame(view));
    const auto result =
        run.runDemo("--headless --fixed-dt " + std::string(frameTime) + " --frames " +
                        std::to_string(view.frames) + " --input view.txt",
                    false);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(loggedErrorsIn(run / "vantor_output.log"), std::vector<std::string>{});
    const auto shot = readPng(run.screenshotFolder() / "screenshot_0.png");
    ASSERT_TRUE(shot) << "no screenshot of view " << view.name;
    EXPECT_TRUE(matchesGolden(view.name, *shot));
}

INSTANTIATE_TEST_SUITE_P(Arena, GoldenDemoView, ::testing::ValuesIn(views),
                         [](const auto& info) { return std::string(info.param.name); });

// A headless run waits for the scene and the soldier before its first frame and shows no
// measured time, so nothing that varies from run to run reaches the picture: a flying, turning
// camera, its motion blur and the adapting exposure give the same pixels twice.
TEST(HeadlessDemo, SameCommandGivesTheSameImageTwice) {
    std::optional<RgbImage> shots[2];
    for (auto& shot : shots) {
        RunFolder run;
        writeFile(run / "vantordemo_config.ini", goldenSettings);
        writeFile(run / "moves.txt", "0 down W\n1 move 4 -3\n3 move -2 1\n5 down 0x78\n");
        const auto result =
            run.runDemo("--headless --fixed-dt 0.1 --frames 6 --input moves.txt", false);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        shot = readPng(run.screenshotFolder() / "screenshot_0.png");
        ASSERT_TRUE(shot);
    }
    EXPECT_EQ(countDifferingPixels(*shots[0], *shots[1], 0), 0);
}
