#include "support/test_application.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

namespace {

// Starts a long headless run, waits until it draws frames (its pass profile grows), sends it
// `signal`, and gives the shell's report of how it ended: its exit code, or 128 + the signal
// that killed it.
int runUntilSignalled(const RunFolder& run, const char* signal) {
    writeFile(run / "signal.sh",
              "cd '" + run.path().string() +
                  "' || exit 99\n"
                  "env -u DISPLAY XDG_DATA_HOME='" +
                  run.dataHome().string() + "' '" + VANTOR_DEMO_BINARY +
                  "' --headless --frames 100000 --fixed-dt 0.02 --profile profile.csv"
                  " > output.txt 2>&1 &\n"
                  "pid=$!\n"
                  "for i in $(seq 1200); do\n"
                  "  [ -f profile.csv ] && [ \"$(wc -l < profile.csv)\" -gt 3 ] && break\n"
                  "  sleep 0.1\n"
                  "done\n"
                  "kill -" +
                  signal +
                  " $pid\n"
                  "wait $pid\n");
    const int status = std::system(("bash '" + (run / "signal.sh").string() + "'").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// A hang-up ends the run as a termination request does: a normal exit with the closing
// separator, not a death by the signal. (An interrupt cannot be tried this way: a background job
// of a script starts with interrupts ignored.)
TEST(DemoRun, HangUpAndTerminationEndTheRunCleanly) {
    for (const char* signal : {"TERM", "HUP"}) {
        RunFolder run;
        EXPECT_EQ(runUntilSignalled(run, signal), 0) << signal << readFile(run / "output.txt");
        expectCleanLog(run);
    }
}

TEST(DemoRun, AZeroClientSizeRunsAtTheMinimumWithOneLine) {
    RunFolder run;
    writeFile(run / "vantordemo_config.ini", "[Graphics]\ni_clientWidth=0\ni_clientHeight=0\n");
    const auto result = run.runDemo("--headless --frames 40 --fixed-dt 0.02", false);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const auto lines = run.logLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find("The client size 0 x 0 is below the smallest of 64 x 64"),
              std::string::npos)
        << lines[1];
}

// Run from an empty folder: the first line says why, and every missing file names itself on the
// line after its own message. Sky tables computed without their shaders are wrong: none are
// cached (the run gets a cache folder of its own, which stays empty).
TEST(DemoRun, AFolderWithoutDataSaysSoFirst) {
    TempFolder empty;
    const std::string command = "cd '" + empty.path().string() +
                                "' && env -u DISPLAY XDG_DATA_HOME='" + (empty / "data").string() +
                                "' XDG_CACHE_HOME='" + (empty / "cache").string() + "' '" +
                                VANTOR_DEMO_BINARY + "' --headless --frames 3 > output.txt 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    const auto lines = loggedErrorsIn(empty / "vantor_output.log");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("The run folder " + empty.path().string() + " holds no data", 0), 0u)
        << lines[0];
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] == "Failed to read compiled pixel shader data.") {
            EXPECT_EQ(lines[i + 1].rfind("File: Shaders/", 0), 0u) << lines[i + 1];
        }
    }
    EXPECT_FALSE(std::filesystem::exists(empty / "cache" / "VantorDemo" / "atmosphere_tables.bin"));
}
