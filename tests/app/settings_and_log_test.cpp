/*
 * Checks how settings are read from an initialization file and what is logged when a value is out
 * of range. A loaded profile is passed to the graphics reader and the renderer reader, which fill
 * the same Settings object, each from its own section. The range tests create a TestApplication
 * before reading, write the file into its folder and then compare the lines it logged.
 */
#include "app/settings.h"
#include "support/test_application.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace Vantor;
using namespace Vantor::Testing;

TEST(ProfileInt, LeadingNumberOrTheDefault) {
    // Leading spaces and one sign are accepted, and reading stops at the first character that is
    // not a digit: "0x10" gives 0 and "1.9" gives 1. "- 3" has no digit right after its sign, so
    // it counts as no number. "4294967295" is 2^32 - 1, which wraps to -1 in 32 bits. An empty
    // optional stands for text without a number, which is different from a 0.
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        {"60", 60},  {"  42abc", 42}, {"-5", -5},         {"+7", 7},  {"abc", {}},       {"", {}},
        {"- 3", {}}, {"0x10", 0},     {"4294967295", -1}, {"1.9", 1}, {"12 # note", 12},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(parseProfileInt(text), expected) << '"' << text << '"';
}

TEST(Settings, MissingFileGivesEveryDefaultAndTheScreenSize) {
    Settings settings;
    // A missing file still yields a usable profile, one without keys, so the readers need no
    // special case for it.
    const ProfileFile empty = ProfileFile::load("/nonexistent/vantordemo_config.ini");
    // The screen size comes from the caller, not from the file.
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
    // Several lines are there to be ignored: b_enableBloom under [Graphics] and i_clientWidth
    // under [renderer] sit in the wrong section, and the second b_enableBloom repeats a key. Key
    // and section names match in either case, as I_CLIENTHEIGHT and [renderer] show.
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
    // Set against its default of true, so the true expected below must come from b_windowed=2,
    // where a number other than 1 still counts as on.
    settings.windowed = false;
    const ProfileFile file = ProfileFile::load((folder / "config.ini").string());
    readGraphicsSettings(settings, file, {});
    readRendererSettings(settings, file);
    EXPECT_EQ(settings.clientWidth, 1024);
    EXPECT_EQ(settings.clientHeight, 768);
    EXPECT_EQ(settings.maxFramesPerSecond, 60.0f);
    EXPECT_TRUE(settings.windowed);
    EXPECT_FALSE(settings.vsync);
    // "garbage" has no leading number, so the default stays.
    EXPECT_EQ(settings.anisotropyLevel, 16);
    // The number is stored as read; 5 is not reduced to a smaller range here.
    EXPECT_EQ(settings.enableScreenSpaceReflections, 5);
    EXPECT_FALSE(settings.enableBloom); // the first occurrence wins
}

// Read as unsigned, a negative cap was a cap of four billion frames a second: no cap, as 0 is.
TEST(Settings, NegativeFrameCapCapsNothingWithOneLine) {
    // Exists before the settings are read, so that the line logged by the reader can be checked.
    TestApplication app;
    writeFile(app.folder / "config.ini", "[Graphics]\ni_maxFramesPerSecond=-1\n");
    Settings settings;
    readGraphicsSettings(settings, ProfileFile::load((app.folder / "config.ini").string()), {});
    EXPECT_EQ(settings.maxFramesPerSecond, 0.0f);
    EXPECT_EQ(
        app.loggedErrors(),
        std::vector<std::string>{"i_maxFramesPerSecond -1 is negative; frames are not capped."});
}

// Sizes too small to render are raised to the minimum and sizes beyond any render target lowered
// to the maximum, with one line; negative sizes are left for window creation to refuse, sane ones
// pass untouched.
TEST(Settings, ClientSizesOutsideTheirRangeAreClampedWithOneLine) {
    struct Case {
        int32_t width, height;
        int32_t expectedWidth, expectedHeight;
        const char* line; // "" for none
    };
    // Width and height are limited separately: 1 x 480 becomes 64 x 480, and in -5 x 0 only the 0
    // is raised. The limits themselves are allowed, so 64 x 64 logs nothing, and in 16384 x 16385
    // only the height changes. The line gives the size as asked and the size in use.
    const Case cases[] = {
        {0, 0, 64, 64, "The client size 0 x 0 is below the smallest of 64 x 64; using 64 x 64."},
        {1, 480, 64, 480,
         "The client size 1 x 480 is below the smallest of 64 x 64; using 64 x 480."},
        {640, 63, 640, 64,
         "The client size 640 x 63 is below the smallest of 64 x 64; using 640 x 64."},
        {64, 64, 64, 64, ""},
        {-5, 0, -5, 64, "The client size -5 x 0 is below the smallest of 64 x 64; using -5 x 64."},
        {-5, -5, -5, -5, ""},
        {100000, 600, 16384, 600,
         "The client size 100000 x 600 is above the largest of 16384 x 16384; using 16384 x 600."},
        {16384, 16385, 16384, 16384,
         "The client size 16384 x 16385 is above the largest of 16384 x 16384; using 16384 x "
         "16384."},
    };
    for (const Case& c : cases) {
        // A new application for each case, so the logged lines compared below belong to that case
        // alone.
        TestApplication app;
        writeFile(app.folder / "config.ini",
                  "[Graphics]\ni_clientWidth=" + std::to_string(c.width) +
                      "\ni_clientHeight=" + std::to_string(c.height) + "\n");
        Settings settings;
        readGraphicsSettings(settings, ProfileFile::load((app.folder / "config.ini").string()), {});
        EXPECT_EQ(settings.clientWidth, c.expectedWidth) << c.width << " x " << c.height;
        EXPECT_EQ(settings.clientHeight, c.expectedHeight) << c.width << " x " << c.height;
        // Tests the first character of the text: "" starts with its terminator, which gives an
        // empty list, meaning that nothing may be logged.
        const auto expected =
            *c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{};
        EXPECT_EQ(app.loggedErrors(), expected) << c.width << " x " << c.height;
    }
}

TEST(Settings, EnvironmentMapDimensionsBecomeAPowerOfTwoWithOneLine) {
    struct Case {
        int32_t asked;
        int32_t used;
    };
    // Sizes between two powers go to the lower one, so 100 becomes 64, and results under 8 are
    // raised to 8, as for 1 and 3. 0 gives the default of 64 rather than the minimum. 100000 is
    // lowered to the maximum of 1024.
    const Case cases[] = {{64, 64}, {256, 256}, {0, 64}, {1, 8}, {3, 8}, {100, 64}, {100000, 1024}};
    for (const Case& c : cases) {
        TestApplication app;
        writeFile(app.folder / "config.ini",
                  "[Renderer]\ni_environmentMapDimensions=" + std::to_string(c.asked) + "\n");
        Settings settings;
        readRendererSettings(settings, ProfileFile::load((app.folder / "config.ini").string()));
        EXPECT_EQ(settings.environmentMapDimensions, c.used) << c.asked;
        // A line is expected exactly when the size in use differs from the one asked for, and it
        // names both.
        const auto expected =
            c.asked == c.used
                ? std::vector<std::string>{}
                : std::vector<std::string>{"i_environmentMapDimensions " + std::to_string(c.asked) +
                                           " is not a power of two from 8 to 1024; the probes "
                                           "use " +
                                           std::to_string(c.used) + "."};
        EXPECT_EQ(app.loggedErrors(), expected) << c.asked;
    }
}
