/*
 * Drives a scene manager through loading on the calling thread, loading in the background, popping
 * and destruction, and watches the effects from outside. Each scene reports to a probe owned by
 * the test, which can also hold a scene inside its initialize so that a load stays in progress for
 * as long as needed. A background load reaches the stack when completeLoad or finishLoad collects
 * it. Failures are read from the errors that the test application records.
 */
#include "scenes/scene_manager.h"
#include "support/test_application.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Vantor;
using Vantor::Testing::TestApplication;

namespace {

// A scene that reports its life to shared counters; its initialize can be held back until
// the test releases it, to make a background load observable.
struct Probe {
    // The counters and the gate are atomic because a background load runs initialize while the
    // test's own thread reads or changes them. Scenes keep a reference to the probe and write to
    // it when destroyed, so each test declares it before the manager.
    std::atomic<int> initialized{0};
    std::atomic<int> destroyed{0};
    // Open by default. A synchronous load with the gate closed would wait forever, because the
    // thread that should open it is the one waiting.
    std::atomic<bool> release{true};
    std::vector<int> destructionOrder;
};

class ProbeScene : public Scene {
public:
    // The two flags choose what initialize and teardown return, so a test can make either step
    // fail by itself.
    ProbeScene(Probe& probe, int id, bool succeeds = true, bool tearsDown = true)
        : Scene(64), probe(probe), id(id), succeeds(succeeds), tearsDown(tearsDown) {}
    ~ProbeScene() override {
        ++probe.destroyed;
        probe.destructionOrder.push_back(id);
    }
    bool initialize() override {
        while (!probe.release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Counted even when the scene then reports failure: the number tells how many
        // initializations ran to their end.
        ++probe.initialized;
        return succeeds;
    }
    void update(float) override {}
    bool teardown() override { return tearsDown; }

    Probe& probe;
    int id;
    bool succeeds;
    bool tearsDown;
};

// Calls completeLoad in every round because a finished background load is pushed there. The
// probe's gate has to be open, or this never returns.
void waitForLoad(SceneManager& manager) {
    while (manager.isLoading()) {
        manager.completeLoad();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

TEST(Scene, EnvironmentMapMaxMipCountsTheHalvings) {
    // Each halving rounds down until 1 is reached: 5 becomes 2, then 1, which makes two. Sizes of
    // 1 and less give 0, negative ones included.
    const std::pair<int32_t, uint32_t> cases[] = {{64, 6}, {2, 1}, {3, 1}, {5, 2},
                                                  {1, 0},  {0, 0}, {-4, 0}};
    for (auto [dimensions, expected] : cases)
        EXPECT_EQ(mipCountBelow(dimensions), expected) << dimensions;
}

TEST(SceneManager, SynchronousLoadPushesOrRejectsWithOneLogLine) {
    TestApplication app;
    Probe probe;
    SceneManager manager;
    manager.load(std::make_unique<ProbeScene>(probe, 1), false);
    EXPECT_EQ(manager.sceneCount, 1u);
    manager.load(std::make_unique<ProbeScene>(probe, 2, false), false);
    EXPECT_EQ(manager.sceneCount, 1u);
    // The rejected scene is already gone when load returns; the first one stays on the stack
    // untouched.
    EXPECT_EQ(probe.destroyed, 1);
    EXPECT_EQ(app.loggedErrors(),
              std::vector<std::string>{
                  "The scene attempting to be loaded was not able to initialize itself."});
}

TEST(SceneManager, BackgroundLoadIsPushedOnlyByTheCompletionCheck) {
    TestApplication app;
    Probe probe;
    probe.release = false;
    SceneManager manager;
    manager.load(std::make_unique<ProbeScene>(probe, 1), true);
    // A second request while loading is dropped and its scene deleted at once.
    manager.load(std::make_unique<ProbeScene>(probe, 2), true);
    EXPECT_EQ(probe.destroyed, 1);
    // The scene is still held in initialize here, so this must return without waiting and without
    // pushing anything.
    manager.completeLoad();
    EXPECT_EQ(manager.top(), nullptr);

    probe.release = true;
    waitForLoad(manager);
    ASSERT_NE(manager.top(), nullptr);
    // The downcast holds because these tests load nothing but probe scenes.
    EXPECT_EQ(static_cast<ProbeScene*>(manager.top())->id, 1);
    EXPECT_TRUE(app.loggedErrors().empty());
}

TEST(SceneManager, FailedBackgroundLoadLeavesTheStackAndLogsOnce) {
    TestApplication app;
    Probe probe;
    SceneManager manager;
    manager.load(std::make_unique<ProbeScene>(probe, 1), false);
    manager.load(std::make_unique<ProbeScene>(probe, 2, false), true);
    waitForLoad(manager);
    EXPECT_EQ(manager.sceneCount, 1u);
    EXPECT_EQ(app.loggedErrors().size(), 1u);
}

TEST(SceneManager, PopTearsDownAndDeletesEvenWhenTeardownFails) {
    TestApplication app;
    Probe probe;
    SceneManager manager;
    // Popping an empty stack is allowed. The return value is the number of scenes left, hence 1
    // after popping one of two.
    EXPECT_EQ(manager.pop(), 0u);
    manager.load(std::make_unique<ProbeScene>(probe, 1), false);
    manager.load(std::make_unique<ProbeScene>(probe, 2, true, false), false);
    EXPECT_EQ(manager.pop(), 1u);
    EXPECT_EQ(probe.destroyed, 1);
    EXPECT_EQ(app.loggedErrors(), std::vector<std::string>{"Scene failed to tear down properly."});
}

TEST(SceneManager, ConcurrentShutdownWaitsForTheLoadThenDeletesPendingThenStackBottomFirst) {
    TestApplication app;
    Probe probe;
    // Declared outside the block so that it outlives the manager and can be joined afterwards;
    // destroying a thread that is still joinable ends the program.
    std::thread releaser;
    {
        SceneManager manager;
        manager.load(std::make_unique<ProbeScene>(probe, 1), false);
        manager.load(std::make_unique<ProbeScene>(probe, 2), false);
        // Closed only after the two synchronous loads, which would otherwise never return.
        probe.release = false;
        manager.load(std::make_unique<ProbeScene>(probe, 3), true);
        // The block ends while scene 3 is still held, so the manager's destructor runs during the
        // load. The delayed release lets that load finish, and the count of 3 shows that the
        // destructor waited for it.
        releaser = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            probe.release = true;
        });
    }
    releaser.join();
    EXPECT_EQ(probe.initialized, 3);
    EXPECT_EQ(probe.destructionOrder, (std::vector<int>{3, 1, 2}));
}

TEST(SceneManager, ConcurrentFinishLoadWaitsForTheBackgroundLoadAndPushesIt) {
    TestApplication app;
    Probe probe;
    probe.release = false;
    SceneManager manager;
    manager.finishLoad(); // nothing loading: returns at once
    EXPECT_EQ(manager.top(), nullptr);
    manager.load(std::make_unique<ProbeScene>(probe, 1), true);
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        probe.release = true;
    });
    // No completeLoad is called in this test: finishLoad has to wait for the release and push the
    // scene by itself. Returning early would leave the manager loading with an empty stack.
    manager.finishLoad();
    releaser.join();
    EXPECT_FALSE(manager.isLoading());
    ASSERT_NE(manager.top(), nullptr);
    EXPECT_EQ(static_cast<ProbeScene*>(manager.top())->id, 1);
}
