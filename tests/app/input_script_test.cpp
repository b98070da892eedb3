/*
 * Checks the text form of scripted input, its playback as SDL events and the demo's command line.
 * Parsing either fills a script with events ordered by frame or fails with a message naming the
 * line. A player takes over such a script together with a starting cursor position, and the test
 * asks it for one frame at a time and drains SDL's queue after each. Playback needs SDL's event
 * subsystem running first.
 */
#include "app/input_script.h"
#include "demo/command_line.h"
#include "support/test_application.h"

#include <gtest/gtest.h>

#include <climits>

using namespace Vantor;
using Vantor::Testing::TempFolder;

TEST(InputScript, ParsesEveryEventKindAndSortsByFrame) {
    InputScript script;
    std::string error;
    // Frame 30 is written before frame 12, so the order checked below comes from sorting. The two
    // events on frame 12 keep their written order, the move before the button.
    ASSERT_TRUE(parseInputScript("# a comment line\n"
                                 "30 down 0x78   # F9\n"
                                 "12 move -5 7\n"
                                 "12 button middle up\n"
                                 "\n"
                                 "40 up W\n"
                                 "41 wheel -120\n"
                                 "50 close\n",
                                 script, error))
        << error;
    // Eight lines give six events: the comment line and the blank line add none.
    ASSERT_EQ(script.events.size(), 6u);
    EXPECT_EQ(script.events[0].frame, 12u);
    EXPECT_EQ(script.events[0].kind, ScriptedInput::Kind::Move);
    EXPECT_EQ(script.events[0].dx, -5);
    EXPECT_EQ(script.events[1].kind, ScriptedInput::Kind::ButtonUp);
    EXPECT_EQ(script.events[1].button, SDL_BUTTON_MIDDLE);
    EXPECT_EQ(script.events[2].key, 0x78);
    EXPECT_EQ(script.events[3].key, 'W');
    EXPECT_EQ(script.events[4].wheelDelta, -120);
    EXPECT_EQ(script.events[5].kind, ScriptedInput::Kind::Close);
}

TEST(InputScript, RejectsMalformedLinesNamingTheLine) {
    // Lower-case w is refused although W is a valid key, and a hexadecimal key must lie from 0x01
    // to 0xFF. Distances are refused at both 32768 and -32768, so the range is the same on both
    // sides of zero.
    const char* bad[] = {"x down A", "-1 down A", "5", "5 down", "5 down w", "5 down 0x1FF",
                         "5 down AB", "5 move 1", "5 button up up", "5 wheel lots", "5 close now",
                         "5 jump", "5 down 0x00",
                         // Distances beyond the device range, the most negative 64-bit value and
                         // values past 64 bits among them.
                         "5 move -9223372036854775808 0", "5 move 0 32768", "5 move -32768 0",
                         "5 move 99999999999999999999 0", "5 wheel -9223372036854775808"};
    for (const char* line : bad) {
        InputScript script;
        std::string error;
        EXPECT_FALSE(parseInputScript(std::string("1 down A\n") + line, script, error)) << line;
        EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    }
}

TEST(InputScript, AByteOrderMarkIsNoPartOfTheFirstLine) {
    InputScript script;
    std::string error;
    // The literal is split after the mark because a hexadecimal escape takes in every hexadecimal
    // digit that follows: joined, \xBF3 would be read as one escape.
    ASSERT_TRUE(parseInputScript("\xEF\xBB\xBF"
                                 "3 down A\n",
                                 script, error))
        << error;
    ASSERT_EQ(script.events.size(), 1u);
    EXPECT_EQ(script.events[0].frame, 3u);
}

TEST(InputScript, AFolderIsRefusedAsAScript) {
    TempFolder folder;
    InputScript script;
    std::string error;
    EXPECT_FALSE(loadInputScript(folder.path().string(), script, error));
    EXPECT_NE(error.find("is a folder, not a file"), std::string::npos) << error;
}

// Far more large moves than an int holds: the cursor stops at the edge of the range instead of
// overflowing, and every move still reports its own distance.
TEST(InputScriptPlayer, TheCursorSaturates) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    for (const int32_t distance : {32767, -32767}) {
        InputScript script;
        // 70,000 moves of 32,767 add up to 2,293,690,000, beyond the 2,147,483,647 an int32_t
        // holds, so the cursor reaches the edge some 4,500 frames before the end and has to stay
        // there.
        for (uint64_t frame = 0; frame < 70000; ++frame)
            script.events.push_back({frame, ScriptedInput::Kind::Move, 0, 0, distance, distance});
        InputScriptPlayer player(std::move(script), 400, 300);
        SDL_Event last{};
        for (uint64_t frame = 0; frame < 70000; ++frame) {
            player.playFrame(frame);
            // Emptied after every frame, since SDL's queue is bounded and would not hold all
            // 70,000 events.
            for (SDL_Event event; SDL_PollEvent(&event);)
                if (event.type == SDL_MOUSEMOTION)
                    last = event;
        }
        const int32_t edge = distance > 0 ? INT32_MAX : INT32_MIN;
        EXPECT_EQ(last.motion.x, edge);
        EXPECT_EQ(last.motion.y, edge);
        EXPECT_EQ(last.motion.xrel, distance);
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST(CommandLine, OptionsAndTheirErrors) {
    DemoRunOptions options;
    std::string message;
    EXPECT_EQ(
        parseCommandLine({"--headless", "--frames", "12", "--fixed-dt", "0.02"}, options, message),
        CommandLineResult::Run);
    EXPECT_TRUE(options.launch.headless);
    EXPECT_EQ(options.frameLimit, 12u);
    EXPECT_FLOAT_EQ(*options.fixedFrameTime, 0.02f);
    EXPECT_EQ(parseCommandLine({"--help"}, options, message), CommandLineResult::Help);

    // NaN needs its own case: it compares false with everything, so a test for values at or below
    // zero would let it through.
    const std::vector<std::vector<std::string>> errors = {
        {"--frames"},         {"--frames", "0"},     {"--frames", "ten"},
        {"--fixed-dt", "-1"}, {"--fixed-dt", "nan"}, {"--input", "/nonexistent/script"},
        {"--bogus"}};
    for (const auto& arguments : errors) {
        // Fresh options and a cleared message make each failure supply its own text.
        DemoRunOptions fresh;
        message.clear();
        EXPECT_EQ(parseCommandLine(arguments, fresh, message), CommandLineResult::Error)
            << arguments[0];
        EXPECT_FALSE(message.empty());
    }
}
