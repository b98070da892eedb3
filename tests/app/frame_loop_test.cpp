#include "app/frame_loop.h"
#include "app/frame_timer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Vantor;

namespace {

// A counter that reads out a script of values, one per reading, then keeps the last.
struct ScriptedCounter {
    std::vector<int64_t> values;
    size_t next = 0;
    int64_t operator()() { return values[std::min(next++, values.size() - 1)]; }
};

FrameTimer timerOver(std::vector<int64_t> counts, int64_t countsPerSecond = 1000) {
    auto counter = std::make_shared<ScriptedCounter>(ScriptedCounter{std::move(counts)});
    return FrameTimer([counter] { return (*counter)(); }, countsPerSecond);
}

} // namespace

TEST(FrameTimer, AveragesAcceptedIntervalsAndCountsFramesPerWindow) {
    // Ticks every 1/8 s (128 counts at 1024 counts a second: exact in binary).
    std::vector<int64_t> counts{0};
    for (int i = 1; i <= 30; ++i)
        counts.push_back(i * 128);
    FrameTimer timer = timerOver(counts, 1024);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(timer.tick(0), 0.125f);
    EXPECT_EQ(timer.framesPerSecond, 0u); // 1.0 s is not above one second yet
    timer.tick(0);
    EXPECT_EQ(timer.framesPerSecond, 9u);
    for (int i = 0; i < 16; ++i)
        timer.tick(0);
    EXPECT_EQ(timer.sampleCount, FrameTimer::maxSamples);
    EXPECT_EQ(timer.tick(0), 0.125f);
}

// Frames that are all long (a loaded machine with every effect on) must still move the scene:
// the first interval is stored whatever its length, and a pace that lasts becomes the average.
TEST(FrameTimer, LongFramesFromTheStartOrForGoodBecomeTheAverage) {
    struct Case {
        const char* name;
        std::vector<int64_t> intervals; // milliseconds
        float lastAverage;
    };
    const Case cases[] = {
        {"first 0.2 s", {200, 200, 200}, 0.2f},
        {"first 1.5 s", {1500, 1500, 1500}, 1.5f},
        {"first 3 s", {3000, 3000, 3000, 3000}, 3.0f},
        {"0.3 s, then 1.5 s for good", {300, 300, 1500, 1500, 1500, 1500}, 1.5f},
        {"one hitch in 0.1 s frames", {100, 100, 1500, 100}, 0.1f},
        {"a long first frame, then 0.1 s", {1500, 100, 100, 100, 100}, 0.1f},
    };
    for (const Case& c : cases) {
        std::vector<int64_t> counts{0};
        for (int64_t interval : c.intervals)
            counts.push_back(counts.back() + interval);
        FrameTimer timer = timerOver(counts);
        float average = 0.0f;
        for (size_t i = 0; i < c.intervals.size(); ++i) {
            average = timer.tick(0);
            EXPECT_GT(average, 0.0f) << c.name << ", frame " << i;
        }
        EXPECT_NEAR(average, c.lastAverage, 1e-4f) << c.name;
    }
}

TEST(FrameTimer, CapSpinsUntilTheIntervalIsLongEnough) {
    // At a cap of 30 the readings 10 and 20 are too early; 34 is the first at 1/30 s.
    FrameTimer timer = timerOver({0, 10, 20, 34, 40});
    EXPECT_NEAR(timer.tick(30.0f), 0.034f, 1e-5f);
    EXPECT_EQ(timer.previousCount, 34);
}

TEST(FrameTimer, RealCounterNeverReturnsEarlierThanTheCap) {
    FrameTimer timer;
    timer.tick(0);
    const int64_t before = performanceCounter();
    timer.tick(200.0f);
    EXPECT_GE(performanceCounter() - before, performanceFrequency() / 200 - 1000);
}

TEST(FrameLoop, PhysicsSubSteps) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 1},  {1, 120}, {31, 3},  {40, 3},
                                                   {60, 2}, {120, 1}, {121, 1}, {500, 1}};
    for (auto [fps, steps] : cases)
        EXPECT_EQ(physicsSubStepCount(fps), steps) << fps;
}

TEST(FrameLoop, HeldHotkeyFiresOncePerCooldown) {
    float cooldown = 0.0f;
    int fired = 0;
    // Held for 12 seconds at 10 frames a second: fires at 0 s, 5 s and 10 s.
    for (int frame = 0; frame < 120; ++frame)
        fired += fireWithCooldown(true, cooldown, 5.0f, 0.1f) ? 1 : 0;
    EXPECT_EQ(fired, 3);

    cooldown = 0.0f;
    EXPECT_FALSE(fireWithCooldown(false, cooldown, 2.0f, 0.1f));
    EXPECT_EQ(cooldown, 0.0f);
}

TEST(FrameLoop, SceneReloadNeedsTwoScenesAndAllArrowsReleasedBetweenReloads) {
    InputState input;
    HotkeyController hotkeys(&input);
    HotkeyState state;
    hotkeys.keyHeld[HotkeyController::Right] = true;
    EXPECT_EQ(checkSceneReload(hotkeys, state, 1), SceneReload::None);
    EXPECT_EQ(checkSceneReload(hotkeys, state, 2), SceneReload::Next);
    EXPECT_TRUE(state.sceneSwitchLatch);

    // Still held, or swapped for Up: no second reload.
    EXPECT_EQ(checkSceneReload(hotkeys, state, 2), SceneReload::None);
    hotkeys.keyHeld[HotkeyController::Right] = false;
    hotkeys.keyHeld[HotkeyController::Up] = true;
    EXPECT_EQ(checkSceneReload(hotkeys, state, 2), SceneReload::None);
    EXPECT_TRUE(state.sceneSwitchLatch);

    hotkeys.keyHeld[HotkeyController::Up] = false;
    EXPECT_EQ(checkSceneReload(hotkeys, state, 2), SceneReload::None);
    EXPECT_FALSE(state.sceneSwitchLatch);
    hotkeys.keyHeld[HotkeyController::Left] = true;
    hotkeys.keyHeld[HotkeyController::Up] = true;
    EXPECT_EQ(checkSceneReload(hotkeys, state, 2), SceneReload::Previous);
}

TEST(FrameLoop, SceneSelectionWrapsAroundTheList) {
    EXPECT_EQ(selectScene(SceneReload::Next, 0, 1), 0u);
    EXPECT_EQ(selectScene(SceneReload::Previous, 0, 1), 0u);
    EXPECT_EQ(selectScene(SceneReload::Next, 2, 3), 0u);
    EXPECT_EQ(selectScene(SceneReload::Previous, 0, 3), 2u);
    EXPECT_EQ(selectScene(SceneReload::Current, 1, 3), 1u);
}

TEST(FrameLoop, StatisticsTextLinesAndTheirUnits) {
    FrameStatistics statistics;
    statistics.beginFrame();
    statistics.addStage("Input", 0.5, true);
    statistics.addStage("Physics", 1.25, true);
    statistics.addStage("Scene Update", 2, false);
    statistics.addStage("Skinning", 0.125, false);
    statistics.addStage("Event Processing", 0.0001234567, false);
    statistics.setPhysicsSteps(2);
    EXPECT_EQ(statistics.takeText(60, 0.0166667f), "60 FPS, 16.6667 ms/frame\n"
                                                   "Input:  0.5 ms\n"
                                                   "Physics:  1.25 ms\n"
                                                   "Scene Update:  2ms\n"
                                                   "Skinning:  0.125ms\n"
                                                   "Event Processing:  0.000123457ms\n"
                                                   "Physics steps:  2\n");

    // The rendering time shows in the next frame's text, once.
    statistics.setRenderingTime(3.5);
    statistics.beginFrame();
    EXPECT_EQ(statistics.takeText(0, 0), "0 FPS, 0 ms/frame\nRendering:  3.5ms\n");
    EXPECT_EQ(statistics.takeText(0, 0), "0 FPS, 0 ms/frame\n");

    // A reproducible run shows the same text whatever the stages took.
    statistics.showMeasuredTimes(false);
    statistics.setRenderingTime(3.5);
    statistics.beginFrame();
    statistics.addStage("Input", 0.5, true);
    statistics.addStage("Skinning", 0.125, false);
    EXPECT_EQ(statistics.takeText(10, 0.1f),
              "10 FPS, 100 ms/frame\nRendering:  0ms\nInput:  0 ms\nSkinning:  0ms\n");
}
