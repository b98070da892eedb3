/*
 * Checks the profiler's bookkeeping with given numbers and without a GPU. FramePassTimes gathers
 * the passes of one frame, and such frames are what PassTimeAverages smooths over time, what
 * PassProfiler publishes, and what PassProfileCsv writes as rows. Pass names tie the parts
 * together: a name identifies a pass, and names keep the order in which they first appeared.
 */
#include "graphics/pass_profile_csv.h"
#include "graphics/pass_profiler.h"
#include "support/test_application.h"

#include <gtest/gtest.h>

namespace Vantor {
namespace {

// Builds a frame from names and milliseconds alone, leaving the CPU time at its default.
FramePassTimes frameOf(std::initializer_list<std::pair<const char*, double>> passes) {
    FramePassTimes frame;
    for (const auto& [name, milliseconds] : passes)
        frame.add(name, milliseconds);
    return frame;
}

// Reduces passes to their names so that one comparison covers count, content and order.
std::vector<std::string> namesOf(const std::vector<PassTime>& passes) {
    std::vector<std::string> names;
    for (const PassTime& pass : passes)
        names.push_back(pass.name);
    return names;
}

// The repeated "point lights" keeps its second place and sums up: 0.5 + 0.75 = 1.25 ms, and 1.0 +
// 0.5 = 1.5 ms on the CPU. A name that was never added is found as null.
TEST(FramePassTimes, PassesOfOneNameAddUpInTheOrderTheyFirstRan) {
    FramePassTimes frame;
    frame.add("geometry", 2.0, 3.0);
    frame.add("point lights", 0.5, 1.0);
    frame.add("spot lights", 0.25);
    frame.add("point lights", 0.75, 0.5);
    EXPECT_EQ(namesOf(frame.passes()),
              (std::vector<std::string>{"geometry", "point lights", "spot lights"}));
    ASSERT_NE(frame.find("point lights"), nullptr);
    EXPECT_DOUBLE_EQ(frame.find("point lights")->milliseconds, 1.25);
    EXPECT_DOUBLE_EQ(frame.find("point lights")->cpuMilliseconds, 1.5);
    EXPECT_EQ(frame.find("fxaa"), nullptr);
}

TEST(PassTimeAverages, AverageTheFramesOfTheLastSecondCountingAMissingPassAsZero) {
    PassTimeAverages averages(1.0);
    averages.addFrame(10.0, frameOf({{"geometry", 10.0}}));
    averages.addFrame(10.5, frameOf({{"geometry", 2.0}, {"fxaa", 3.0}}));
    averages.addFrame(10.9, frameOf({{"geometry", 4.0}}));
    std::vector<PassTime> result = averages.averages();
    ASSERT_EQ(namesOf(result), (std::vector<std::string>{"geometry", "fxaa"}));
    // Both sums are divided by the three frames in the window: geometry (10 + 2 + 4) / 3, and fxaa
    // 3 / 3 = 1 although it ran in just one of them.
    EXPECT_DOUBLE_EQ(result[0].milliseconds, 16.0 / 3.0);
    EXPECT_DOUBLE_EQ(result[1].milliseconds, 1.0);

    // One second after the first frame it has left the window.
    averages.addFrame(11.0, frameOf({{"geometry", 6.0}}));
    // A frame exactly one second old is already out. Those of 10.5, 10.9 and 11.0 remain, and
    // geometry averages (2 + 4 + 6) / 3 = 4.
    EXPECT_EQ(averages.frameCount(), 3u);
    result = averages.averages();
    EXPECT_DOUBLE_EQ(result[0].milliseconds, 4.0);

    // A pass that ran in no frame of the window is gone.
    averages.addFrame(12.0, frameOf({{"geometry", 1.0}}));
    // At 12.0 the frame of 11.0 is exactly one second old and leaves as well, so the newest frame
    // stands alone and fxaa, last seen at 10.5, disappears.
    EXPECT_EQ(namesOf(averages.averages()), (std::vector<std::string>{"geometry"}));
}

TEST(PassProfiler, SynchronousFramesAddUpScopesOfOneNameAndIgnorePassesOutsideAFrame) {
    // Without a device the wait for the GPU is empty; the clocks are real.
    PassProfiler profiler(nullptr, nullptr, ProfilingMode::Synchronous);
    std::vector<uint64_t> published;
    profiler.setFrameListener(
        [&](uint64_t number, const FramePassTimes&) { published.push_back(number); });

    // A pass with no frame open must be ignored: it may neither publish a frame nor turn up in the
    // next one.
    profiler.beginPass("before any frame");
    profiler.endPass();
    for (int frame = 0; frame < 2; ++frame) {
        profiler.beginFrame();
        for (const char* name : {"point lights", "combine", "point lights"}) {
            profiler.beginPass(name);
            profiler.endPass();
        }
        // endFrame() has to close a pass that is still open, so this one is expected in the
        // results with a time of its own.
        profiler.beginPass("left open");
        profiler.endFrame();
    }

    // Frame numbers start at 1, and a synchronous frame is published by its own endFrame().
    EXPECT_EQ(published, (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(profiler.latestFrameNumber(), 2u);
    EXPECT_EQ(namesOf(profiler.latestFrame().passes()),
              (std::vector<std::string>{"point lights", "combine", "left open"}));
    for (const PassTime& pass : profiler.latestFrame().passes()) {
        EXPECT_GT(pass.milliseconds, 0.0) << pass.name;
        EXPECT_GE(pass.cpuMilliseconds, 0.0) << pass.name;
    }
    EXPECT_EQ(namesOf(profiler.averages()), namesOf(profiler.latestFrame().passes()));
}

TEST(PassProfileCsv, WritesAHeaderOfPassesAndARowAFrameAndAddsColumnsAsPassesAppear) {
    Testing::TempFolder folder;
    const std::string path = (folder / "profile.csv").string();
    PassProfileCsv csv;
    std::string message;
    ASSERT_TRUE(csv.open(path, message)) << message;
    // The header is readable while the file is still open, so rows must reach the disk as they are
    // added, not when `csv` is destroyed.
    EXPECT_EQ(Testing::readFile(path), "frame\n");

    csv.addFrame(1, frameOf({{"geometry", 1.5}, {"fxaa", 0.25}}));
    EXPECT_EQ(Testing::readFile(path), "frame,geometry,fxaa\n1,1.5000,0.2500\n");
    // "text" is new in frame 2, so the header changes and the row of frame 1 gains an empty cell
    // at its end. A pass that did not run leaves its cell empty here, whereas the averages count
    // it as zero.
    csv.addFrame(2, frameOf({{"geometry", 2.0}, {"text", 0.125}}));
    csv.addFrame(3, frameOf({{"fxaa", 1.0}}));
    EXPECT_EQ(Testing::readFile(path), "frame,geometry,fxaa,text\n"
                                       "1,1.5000,0.2500,\n"
                                       "2,2.0000,,0.1250\n"
                                       "3,,1.0000,\n");
}

// The parent folder does not exist and is not created; open() returns false and names the path in
// the message.
TEST(PassProfileCsv, APathThatCannotBeWrittenSaysWhy) {
    Testing::TempFolder folder;
    PassProfileCsv csv;
    std::string message;
    EXPECT_FALSE(csv.open((folder / "missing" / "profile.csv").string(), message));
    EXPECT_NE(message.find("missing/profile.csv"), std::string::npos) << message;
}

} // namespace
} // namespace Vantor
