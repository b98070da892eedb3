#include "app/log.h"
#include "app/settings.h"
#include "support/test_application.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace Vantor;
using namespace Vantor::Testing;

TEST(ProfileInt, LeadingNumberOrTheDefault) {
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        {"60", 60},  {"  42abc", 42}, {"-5", -5},         {"+7", 7},  {"abc", {}},       {"", {}},
        {"- 3", {}}, {"0x10", 0},     {"4294967295", -1}, {"1.9", 1}, {"12 # note", 12},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(parseProfileInt(text), expected) << '"' << text << '"';
}

TEST(Settings, MissingFileGivesEveryDefaultAndTheScreenSize) {
    Settings settings;
    const ProfileFile empty = ProfileFile::load("/nonexistent/vantordemo_config.ini");
    readGraphicsSettings(settings, empty, {1920, 1080});
    readRendererSettings(settings, empty);
    const Settings defaults;
    EXPECT_EQ(settings.screenWidth, 1920);
    EXPECT_EQ(settings.screenHeight, 1080);
    EXPECT_EQ(settings.clientWidth, 800);
    EXPECT_EQ(settings.clientHeight, 600);
    EXPECT_EQ(settings.maxFramesPerSecond, 0.0f);
    EXPECT_TRUE(settings.windowed);
    EXPECT_EQ(settings.anisotropyLevel, defaults.anisotropyLevel);
    EXPECT_EQ(settings.environmentMapDimensions, 64);
    EXPECT_EQ(settings.enableScreenSpaceReflections, 1);
    EXPECT_TRUE(settings.enableSubsurfaceScattering);
}

TEST(Settings, ReadsTypedKeysFromTheirOwnSectionOnly) {
    TempFolder folder;
    writeFile(folder / "config.ini", "[Graphics]\n"
                                     "i_clientWidth=1024\n"
                                     "I_CLIENTHEIGHT = 768\n"
                                     "i_maxFramesPerSecond=60\n"
                                     "b_windowed=2\n"
                                     "b_vsync=0\n"
                                     "b_enableBloom=0\n"
                                     "[renderer]\n"
                                     "i_anisotropyLevel=garbage\n"
                                     "i_enableScreenSpaceReflections=5\n"
                                     "b_enableBloom=0\n"
                                     "b_enableBloom=1\n"
                                     "i_clientWidth=1\n");
    Settings settings;
    settings.windowed = false;
    const ProfileFile file = ProfileFile::load((folder / "config.ini").string());
    readGraphicsSettings(settings, file, {});
    readRendererSettings(settings, file);
    EXPECT_EQ(settings.clientWidth, 1024);
    EXPECT_EQ(settings.clientHeight, 768);
    EXPECT_EQ(settings.maxFramesPerSecond, 60.0f);
    EXPECT_TRUE(settings.windowed);
    EXPECT_FALSE(settings.vsync);
    EXPECT_EQ(settings.anisotropyLevel, 16);
    EXPECT_EQ(settings.enableScreenSpaceReflections, 5);
    EXPECT_FALSE(settings.enableBloom); // the first occurrence wins
}

TEST(Settings, NegativeFrameCapWrapsLikeAnUnsignedRead) {
    TempFolder folder;
    writeFile(folder / "config.ini", "[Graphics]\ni_maxFramesPerSecond=-1\n");
    Settings settings;
    readGraphicsSettings(settings, ProfileFile::load((folder / "config.ini").string()), {});
    EXPECT_EQ(settings.maxFramesPerSecond, 4294967295.0f);
}

TEST(Log, TwoRunsAppendFramedBySeparators) {
    TempFolder folder;
    const std::string path = (folder / "vantor_output.log").string();
    for (const char* message : {"first", "second"}) {
        Log log;
        log.open(path);
        log.logError(message);
        log.close();
        log.close(); // closing twice writes nothing more
    }
    const auto lines = readLines(path);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "-------------------");
    EXPECT_EQ(lines[1].substr(lines[1].rfind('\t') + 1), "first");
    EXPECT_EQ(lines[2], "-------------------");
    EXPECT_EQ(lines[3], "-------------------");
    EXPECT_EQ(lines[5], "-------------------");
}

TEST(Log, ErrorLineFormat) {
    EXPECT_EQ(formatErrorLine(1700000000, "Unable to create window."),
              "ERROR:\t1700000000:\tUnable to create window.");
    EXPECT_EQ(formatErrorLine(-5, "x"), "ERROR:\t-5:\tx");
}

TEST(Log, UnopenableFileDropsEverySilently) {
    TempFolder folder;
    Log log;
    log.open((folder / "missing" / "vantor_output.log").string());
    EXPECT_FALSE(log.isOpen());
    log.logError("dropped");
    log.close();
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST(Log, ConcurrentErrorLinesStayWhole) {
    TempFolder folder;
    const std::string path = (folder / "vantor_output.log").string();
    constexpr int linesPerThread = 2000;
    {
        Log log;
        log.open(path);
        auto writer = [&](char letter) {
            const std::string message(64, letter);
            for (int i = 0; i < linesPerThread; ++i)
                log.logError(message);
        };
        std::thread a(writer, 'a'), b(writer, 'b');
        a.join();
        b.join();
    }
    const auto lines = readLines(path);
    ASSERT_EQ(lines.size(), 2u * linesPerThread + 2);
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string message = lines[i].substr(lines[i].rfind('\t') + 1);
        ASSERT_TRUE(message == std::string(64, 'a') || message == std::string(64, 'b')) << i;
    }
}
