// F3 shows the timings block: a profiler is attached to the frame while it is shown.

#include "demo/vantor_demo_application.h"
#include "support/test_application.h"

#include <gtest/gtest.h>

using namespace Vantor;
using namespace Vantor::Testing;

// Runs the demo headless with a fixed step of 0.02 and drives it only through its input queue and
// runFrame. The profiler is checked before, during and after the display, both in the application,
// which owns it, and as the raw pointer the device context holds, so the two must be set and
// cleared together.
TEST(DemoTimings, F3AttachesAProfilerThatTimesEveryFrameAndF3AgainRemovesIt) {
    RunFolder run;
    WorkingDirectory cwd(run.path());
    setenv("XDG_DATA_HOME", run.dataHome().c_str(), 1);
    DemoRunOptions options;
    options.launch.headless = true;
    options.fixedFrameTime = 0.02f;
    VantorDemoApplication app(std::move(options));
    gApplication = &app;
    ASSERT_TRUE(app.initialize(nullptr));
    app.beginRun();
    const auto pressF3 = [&] {
        // One press takes two frames, because the key-down and the key-up are each queued before a
        // frame of their own.
        app.input.keyDownCodes[app.input.keyDownCount++] = 0x72;
        app.runFrame();
        app.input.keyUpCodes[app.input.keyUpCount++] = 0x72;
        app.runFrame();
    };

    app.runFrame();
    EXPECT_EQ(app.device.context.profiler, nullptr);
    pressF3();
    ASSERT_TRUE(app.showTimings);
    ASSERT_NE(app.profiler, nullptr);
    EXPECT_EQ(app.device.context.profiler, app.profiler.get());
    for (int frame = 0; frame < 3; ++frame)
        app.runFrame();
    // Five frames have run since the key went down, two in pressF3 and three in the loop, so a
    // minimum of 4 leaves room for one uncounted frame.
    EXPECT_GE(app.profiler->latestFrameNumber(), 4u);
    EXPECT_NE(app.profiler->latestFrame().find("composite"), nullptr);
    EXPECT_FALSE(app.profiler->averages().empty());

    pressF3();
    EXPECT_FALSE(app.showTimings);
    EXPECT_EQ(app.profiler, nullptr);
    EXPECT_EQ(app.device.context.profiler, nullptr);
    app.endRun();
    gApplication = nullptr;
}
