#include "support/test_application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace Vantor::Testing;

namespace {

bool hasDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// A clean run leaves exactly the opening and the closing separator.
void expectCleanLog(const RunFolder& run) {
    EXPECT_EQ(run.logLines(),
              (std::vector<std::string>{"-------------------", "-------------------"}));
}

} // namespace

TEST(DemoRun, HeadlessRunStopsAfterItsFramesWithACleanLog) {
    RunFolder run;
    const auto result = run.runDemo("--headless --frames 20 --fixed-dt 0.02", false);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    expectCleanLog(run);
    EXPECT_TRUE(std::filesystem::is_directory(run.screenshotFolder()));
}

TEST(DemoRun, ScriptedEscapeAndCloseEndTheRunInAWindow) {
    if (!hasDisplay())
        GTEST_SKIP() << "needs a display (the test command runs under Xvfb)";
    for (const char* script : {"5 down 0x1B\n", "5 close\n"}) {
        RunFolder run;
        writeFile(run / "input.txt", script);
        const auto result = run.runDemo("--frames 600 --input input.txt", true);
        EXPECT_EQ(result.exitCode, 0) << script << result.output;
        expectCleanLog(run);
    }
}

TEST(DemoRun, MissingGarbageOrOddSettingsStillRunWithDefaults) {
    const char* configs[] = {"", "\x01\x02 not an ini file [[[\n=\n",
                             "[Graphics]\ni_clientWidth=abc\n"};
    for (const char* config : configs) {
        RunFolder run;
        writeFile(run / "vantordemo_config.ini", config);
        const auto result = run.runDemo("--headless --frames 3", false);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        expectCleanLog(run);
    }
}

TEST(DemoRun, ReadOnlyLogDoesNotStopTheRun) {
    RunFolder run;
    writeFile(run / "vantor_output.log", "earlier\n");
    std::filesystem::permissions(run / "vantor_output.log", std::filesystem::perms::owner_read);
    const auto result = run.runDemo("--headless --frames 3", false);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // As root the permission does not hold; either way nothing but separators is added.
    for (const std::string& line : run.logLines())
        EXPECT_TRUE(line == "earlier" || line == "-------------------") << line;
}

TEST(DemoRun, UnopenableLogOrDataFolderDoNotStopTheRun) {
    RunFolder run;
    std::filesystem::create_directory(run / "vantor_output.log"); // cannot be opened as a file
    std::filesystem::remove(run.dataHome());
    writeFile(run.dataHome(), "a file where the data folder should be");
    const auto result = run.runDemo("--headless --frames 3", false);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(DemoRun, WindowThatCannotBeMadeEndsStartUpWithExitCodeOne) {
    RunFolder run;
    const auto result = run.runDemo("--frames 3", false, "SDL_VIDEODRIVER=unavailable");
    EXPECT_EQ(result.exitCode, 1) << result.output;
    const auto lines = run.logLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[1].find("Unable to register window class."), std::string::npos);
    EXPECT_NE(lines[2].find("Failed to create the application window."), std::string::npos);
}

TEST(DemoRun, TwoRunsAppendToOneLog) {
    RunFolder run;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(run.runDemo("--headless --frames 2", false).exitCode, 0);
    EXPECT_EQ(run.logLines().size(), 4u);
}

TEST(DemoRun, BadOptionsExitWithTwoAndAMessage) {
    RunFolder run;
    writeFile(run / "bad.txt", "1 down lowercase\n");
    for (const char* arguments : {"--frames", "--fixed-dt zero", "--input bad.txt", "--what"}) {
        const auto result = run.runDemo(arguments, false);
        EXPECT_EQ(result.exitCode, 2) << arguments;
        EXPECT_NE(result.output.find("vantor_demo: "), std::string::npos) << result.output;
    }
    EXPECT_FALSE(std::filesystem::exists(run / "vantor_output.log"));
    const auto help = run.runDemo("--help", false);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--headless"), std::string::npos);
}
