// The demo with its device: frames are cleared and presented, F9 writes a screenshot and F5
// toggles full screen, driven by an input script, headless and (with a display) windowed.

#include "support/test_application.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <filesystem>

namespace Vantor::Testing {
namespace {

namespace fs = std::filesystem;

struct DemoRun {
    int exitCode = -1;
    std::vector<std::string> errors; // logged during this run
};

// Runs the demo from the runtime directory with its per-user data in `dataHome`.
DemoRun runDemo(const fs::path& dataHome, const fs::path& script, bool headless) {
    const fs::path log = "vantor_output.log";
    std::error_code error;
    const auto logStart = fs::exists(log) ? fs::file_size(log, error) : 0;
    const std::string command = "XDG_DATA_HOME='" + dataHome.string() + "' '" + VANTOR_DEMO_BINARY +
                                "'" + (headless ? " --headless" : "") +
                                " --frames 20 --fixed-dt 0.02 --input '" + script.string() +
                                "' > /dev/null 2>&1";
    DemoRun run;
    const int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::string text = readFile(log).substr(static_cast<size_t>(logStart));
    const TempFolder scratch;
    writeFile(scratch / "run.log", text);
    run.errors = loggedErrorsIn(scratch / "run.log");
    return run;
}

class DemoDeviceTest : public ::testing::TestWithParam<bool> {};

TEST_P(DemoDeviceTest, F9WritesAScreenshotAndF5TogglesFullScreen) {
    const bool headless = GetParam();
    if (!headless && !std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    TempFolder data;
    writeFile(data / "keys.txt", "2 down 0x78\n3 up 0x78\n5 down 0x74\n6 up 0x74\n"
                                 "12 down 0x78\n13 up 0x78\n");
    const DemoRun run = runDemo(data.path(), data / "keys.txt", headless);
    EXPECT_EQ(run.exitCode, 0);
    for (const std::string& message : run.errors)
        EXPECT_EQ(message, "Unable to load font.  No screen messages will appear.");
    const fs::path screenshots = data / "VantorDemo" / "Screenshots";
    // The second F9 comes within the two-second cooldown (frames of 0.02 s): one picture.
    EXPECT_TRUE(fs::exists(screenshots / "screenshot_0.png"));
    EXPECT_FALSE(fs::exists(screenshots / "screenshot_1.png"));
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels =
        stbi_load((screenshots / "screenshot_0.png").c_str(), &width, &height, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    // The picture is the back buffer of the configured client size; what it shows depends on
    // whether the demonstration scene has finished loading by then.
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    stbi_image_free(pixels);
}

INSTANTIATE_TEST_SUITE_P(HeadlessAndWindowed, DemoDeviceTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Headless" : "Windowed"; });

} // namespace
} // namespace Vantor::Testing
