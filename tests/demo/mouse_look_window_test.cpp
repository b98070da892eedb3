// Mouse-look in a real window: the pointer is moved with the X test extension (through
// xdotool), far past every edge of the window and the screen, and the camera keeps turning the
// whole way. The test runs on an X server of its own: windows of other tests on the shared test
// display would take the pointer and the focus from it.

#include "demo/demo_scene1.h"
#include "demo/vantor_demo_application.h"
#include "support/test_application.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <thread>

using namespace Vantor;
using namespace Vantor::Testing;

namespace {

// An Xvfb server for the life of the object, published as DISPLAY (the previous one is restored
// at the end).
class PrivateDisplay {
public:
    PrivateDisplay() {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return;
        server = fork();
        if (server == 0) {
            close(pipeEnds[0]);
            const std::string fd = std::to_string(pipeEnds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeEnds[1]);
        std::string number;
        char c = 0;
        while (server > 0 && read(pipeEnds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(pipeEnds[0]);
        if (number.empty())
            return;
        if (const char* current = std::getenv("DISPLAY"))
            previous = current;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        started = true;
    }
    ~PrivateDisplay() {
        if (previous)
            setenv("DISPLAY", previous->c_str(), 1);
        else if (started)
            unsetenv("DISPLAY");
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    bool running() const { return started; }

private:
    pid_t server = -1;
    bool started = false;
    std::optional<std::string> previous;
};

struct MouseLook : ::testing::Test {
    std::unique_ptr<PrivateDisplay> display;
    RunFolder run;
    std::unique_ptr<WorkingDirectory> cwd;
    std::unique_ptr<VantorDemoApplication> app;

    void SetUp() override {
        ASSERT_EQ(std::system("command -v xdotool Xvfb > /dev/null"), 0)
            << "xdotool or Xvfb is missing (scripts/setup installs them)";
        display = std::make_unique<PrivateDisplay>();
        ASSERT_TRUE(display->running()) << "Xvfb did not start";
        cwd = std::make_unique<WorkingDirectory>(run.path());
        setenv("XDG_DATA_HOME", run.dataHome().c_str(), 1);
        // A small window without the costly effects keeps the frames short.
        writeFile(run / "vantordemo_config.ini",
                  "[Graphics]\ni_clientWidth=320\ni_clientHeight=240\n"
                  "[Renderer]\nb_enableMotionBlur=0\nb_enableLensFlare=0\nb_enableBloom=0\n"
                  "b_enableAmbientOcclusion=0\nb_enableSubsurfaceScattering=0\n"
                  "i_enableScreenSpaceReflections=0\ni_environmentMapRenderStepsPerFrame=0\n");
        DemoRunOptions options;
        options.fixedFrameTime = 0.02f;
        app = std::make_unique<VantorDemoApplication>(std::move(options));
        setApplication(app.get());
        ASSERT_TRUE(app->initialize(nullptr));
        app->beginRun();
        for (int frame = 0; frame < 600 && !flownScene(); ++frame) {
            app->runFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_NE(flownScene(), nullptr) << "the demonstration scene did not load";
    }

    void TearDown() override {
        if (app)
            app->endRun();
        app.reset();
        setApplication(nullptr);
        SDL_Quit();
        display.reset();
    }

    DemoScene1* flownScene() { return dynamic_cast<DemoScene1*>(app->currentScene()); }
    SDL_Window* sdlWindow() { return app->window.handle->sdlWindow(); }

    float yaw() {
        const float3 look = flownScene()->cameras.front()->look;
        return std::atan2(look.x, look.z);
    }

    // Moves the pointer through the X server, as a person's mouse does, and runs a frame.
    void moveAndRunFrame(int dx) {
        const std::string command = "xdotool mousemove_relative -- " + std::to_string(dx) + " 0";
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        app->runFrame();
    }

    // Puts the pointer in the window and gives it the keyboard focus (there is no window
    // manager to do either).
    void focusWindow() {
        const Platform::Rect client = app->window.handle->clientRect();
        const std::string command = "xdotool mousemove " +
                                    std::to_string((client.left + client.right) / 2) + " " +
                                    std::to_string((client.top + client.bottom) / 2);
        ASSERT_EQ(std::system(command.c_str()), 0);
        SDL_RaiseWindow(sdlWindow());
        SDL_SetWindowInputFocus(sdlWindow());
        for (int frame = 0; frame < 50 && !app->window.handle->hasInputFocus(); ++frame) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            app->runFrame();
        }
        ASSERT_TRUE(app->window.handle->hasInputFocus()) << "the window never got the focus";
        app->runFrame();
    }
};

float wrappedDifference(float later, float earlier) {
    constexpr float pi = std::numbers::pi_v<float>;
    float difference = later - earlier;
    while (difference > pi)
        difference -= 2.0f * pi;
    while (difference < -pi)
        difference += 2.0f * pi;
    return difference;
}

} // namespace

TEST_F(MouseLook, FiveThousandPixelsOneWayTurnTheCameraAllTheWay) {
    focusWindow();
    ASSERT_TRUE(app->mouseLookOn());

    // 50 steps of 100 pixels: 5,000 pixels, over fifteen times the window's width. Each step
    // turns the camera by frame time x sensitivity x pixels = 0.02 x 0.25 x 100 = 0.5 radians.
    constexpr int steps = 50;
    float before = yaw();
    float turned = 0.0f;
    int turningSteps = 0;
    for (int step = 0; step < steps; ++step) {
        moveAndRunFrame(100);
        const float turn = wrappedDifference(yaw(), before);
        before = yaw();
        turned += turn;
        turningSteps += std::abs(turn) > 0.25f;
    }
    EXPECT_EQ(turningSteps, steps) << "the camera stopped turning (turned " << turned << " rad)";
    EXPECT_NEAR(std::abs(turned), steps * 0.5f, steps * 0.1f);
}

TEST_F(MouseLook, ThePanelAndALostFocusReleaseTheMouse) {
    focusWindow();
    ASSERT_TRUE(app->mouseLookOn());

    app->togglePanel();
    app->runFrame();
    EXPECT_FALSE(app->mouseLookOn()) << "the panel needs the cursor";
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    const float still = yaw();
    moveAndRunFrame(100);
    EXPECT_EQ(yaw(), still) << "with the panel shown the mouse does not turn the camera";

    app->togglePanel();
    app->runFrame();
    EXPECT_TRUE(app->mouseLookOn());

    // Another window of the process takes the focus.
    SDL_Window* other = SDL_CreateWindow("other", 0, 0, 64, 64, SDL_WINDOW_SHOWN);
    ASSERT_NE(other, nullptr);
    SDL_RaiseWindow(other);
    SDL_SetWindowInputFocus(other);
    for (int frame = 0; frame < 50 && app->window.handle->hasInputFocus(); ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        app->runFrame();
    }
    app->runFrame();
    EXPECT_FALSE(app->window.handle->hasInputFocus());
    EXPECT_FALSE(app->mouseLookOn()) << "a window without the focus lets the mouse go";
    SDL_DestroyWindow(other);
}
