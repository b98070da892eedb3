/*
 * Drives a real SDL window through the demo application and checks what its events do to input
 * state, resize listeners and the run itself. Every test calls start with an ini text, which
 * brings the application up and leaves the input state and resize record blank. A test then queues
 * SDL events or changes the window, and pumpMessages carries the result into the application.
 * Queued events have no effect before that pump, so the expectations about them must come after
 * it.
 */
#include "demo/vantor_demo_application.h"
#include "support/test_application.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Vantor;
using namespace Vantor::Testing;

namespace {

// A real application window under the test display, with the process in a private folder.
struct WindowFixture : ::testing::Test {
    // Declared first and therefore destroyed last, so the folder object outlives the application
    // and the cwd object that was built from its path.
    RunFolder run;
    std::unique_ptr<WorkingDirectory> cwd;
    std::unique_ptr<VantorDemoApplication> app;
    std::vector<std::pair<uint32_t, uint32_t>> resizes;
    // Only the address matters: it identifies this fixture as the listener's owner.
    int owner = 0;

    void SetUp() override {
        // The skip returns from SetUp and the test body does not run, but TearDown still does,
        // with app null.
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs a display (the test command runs under Xvfb)";
        cwd = std::make_unique<WorkingDirectory>(run.path());
        setenv("XDG_DATA_HOME", run.dataHome().c_str(), 1);
    }

    // The config must be on disk before initialize, and the application must be registered by then
    // too. Creating the window can queue events of its own, so they are pumped out and both
    // records cleared; otherwise a test could count a resize or key it did not cause.
    void start(const std::string& config) {
        writeFile(run / "vantordemo_config.ini", config);
        app = std::make_unique<VantorDemoApplication>();
        setApplication(app.get());
        ASSERT_TRUE(app->initialize(nullptr));
        app->eventManager.addListener({&owner,
                                       [this](IEvent* event) {
                                           auto* r = eventAs<ClientAreaResizeEvent>(event);
                                           resizes.emplace_back(r->width, r->height);
                                           return true;
                                       }},
                                      ClientAreaResizeEvent::typeId);
        app->pumpMessages();
        resizes.clear();
        clearInput(app->input);
    }

    // The application is destroyed while SDL is still up, because its window is an SDL window.
    void TearDown() override {
        app.reset();
        setApplication(nullptr);
        SDL_Quit();
    }

    SDL_Window* sdlWindow() { return app->window.handle->sdlWindow(); }

    // Takes the event by value so it can stamp the window ID. SDL keeps that field at the same
    // offset in window, key, motion and button events, so writing through event.window serves them
    // all.
    void push(SDL_Event event) {
        event.window.windowID = SDL_GetWindowID(sdlWindow());
        SDL_PushEvent(&event);
    }

    void pushKey(Uint32 type, SDL_Keycode key, bool repeat = false) {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.sym = key;
        event.key.repeat = repeat ? 1 : 0;
        push(event);
    }
};

} // namespace

TEST_F(WindowFixture, OpensCentredWithTheConfiguredClientSize) {
    start("[Graphics]\ni_clientWidth=640\ni_clientHeight=480\n");
    int w = 0, h = 0, x = 0, y = 0;
    SDL_GetWindowSize(sdlWindow(), &w, &h);
    SDL_GetWindowPosition(sdlWindow(), &x, &y);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    const Platform::Point expected = Platform::centredWindowPosition(
        app->settings.screenWidth, app->settings.screenHeight, 640, 480);
    EXPECT_EQ(x, expected.x);
    EXPECT_EQ(y, expected.y);
    EXPECT_TRUE(app->running);
    EXPECT_EQ(std::string(SDL_GetWindowTitle(sdlWindow())), "Vantor Demo");
}

TEST_F(WindowFixture, SdlKeyAndMouseEventsBecomeOneFramesTransitions) {
    start("");
    pushKey(SDL_KEYDOWN, SDLK_F9);
    // A held key must not count as a second press: three key-down events go in, and keyDownCount
    // is 2.
    pushKey(SDL_KEYDOWN, SDLK_F9, true); // auto-repeat
    pushKey(SDL_KEYUP, SDLK_F9);
    pushKey(SDL_KEYDOWN, SDLK_w);

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 100;
    motion.motion.y = 50;
    motion.motion.xrel = 4;
    motion.motion.yrel = -2;
    push(motion);
    motion.motion.xrel = -9;
    motion.motion.yrel = 1;
    push(motion);

    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_LEFT;
    button.button.x = 120;
    button.button.y = 60;
    push(button);
    app->pumpMessages();

    const InputState& input = app->input;
    ASSERT_EQ(input.keyDownCount, 2u);
    // F9 arrives as the Windows virtual-key code 0x78 and SDLK_w as the capital letter, so the
    // input state does not hold SDL key codes.
    EXPECT_EQ(input.keyDownCodes[0], 0x78);
    EXPECT_EQ(input.keyDownCodes[1], 'W');
    ASSERT_EQ(input.keyUpCount, 1u);
    EXPECT_EQ(input.keyUpCodes[0], 0x78);
    EXPECT_EQ(input.rawDeltaX, 0); // the button's raw packet carries no motion
    // The position comes from the button event, which is later than the motion to 100.
    EXPECT_EQ(input.cursorX, 120);
    EXPECT_EQ(input.leftButton, Pressed);
    EXPECT_EQ(input.rawLeftButton, Pressed);
}

TEST_F(WindowFixture, RelativeMotionOfTheLastPacketWins) {
    start("");
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    for (int dx : {4, -9}) {
        motion.motion.xrel = dx;
        motion.motion.yrel = dx * 2;
        push(motion);
    }
    app->pumpMessages();
    // Packets replace each other rather than add up: a sum of 4 and -9 would give -5 here.
    EXPECT_EQ(app->input.rawDeltaX, -9);
    EXPECT_EQ(app->input.rawDeltaY, -18);
}

TEST_F(WindowFixture, ResizeReachesTheEventManagerButMinimizeDoesNot) {
    start("");
    SDL_Event minimized{};
    minimized.type = SDL_WINDOWEVENT;
    minimized.window.event = SDL_WINDOWEVENT_MINIMIZED;
    push(minimized);
    app->pumpMessages();
    EXPECT_TRUE(resizes.empty());

    SDL_SetWindowSize(sdlWindow(), 700, 500);
    // The X server answers a size change asynchronously, so one pump may be too early. The loop
    // polls for up to five seconds and stops at the first resize.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (resizes.empty() && std::chrono::steady_clock::now() < deadline) {
        app->pumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(resizes.empty());
    EXPECT_EQ(resizes.back(), (std::pair<uint32_t, uint32_t>{700, 500}));
}

TEST_F(WindowFixture, ClosingTheWindowEndsTheRun) {
    start("");
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    push(close);
    app->pumpMessages();
    EXPECT_FALSE(app->running);
    // The handle object is still there to be asked after the close; only the window behind it is
    // gone.
    EXPECT_FALSE(app->window.handle->exists());
}
