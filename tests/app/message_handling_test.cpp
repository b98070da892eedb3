/*
 * Feeds window messages straight to the application's handler and checks the input state, the
 * resize events and the posted quit message that result. Each test gets a new fixture, so its
 * input state starts unused, while the message queue is reached through a free function and is
 * drained after each test. Resizes are seen through a listener that the fixture registers before
 * the test body runs.
 */
#include "demo/vantor_demo_application.h"

#include <gtest/gtest.h>

using namespace Vantor;
using namespace Vantor::Platform;

namespace {

// The application's message handler fed with window messages as the platform delivers them.
struct MessageHandling : ::testing::Test {
    VantorDemoApplication app;
    Window window;
    std::vector<std::pair<uint32_t, uint32_t>> resizes;
    // Supplies a distinct address to register the listener under; no test reads its value.
    int owner = 0;

    void SetUp() override {
        app.eventManager.addListener({&owner,
                                      [this](IEvent* event) {
                                          // Used without a null check because the listener is
                                          // registered for this event type alone.
                                          auto* resized = eventAs<ClientAreaResizeEvent>(event);
                                          resizes.emplace_back(resized->width, resized->height);
                                          return true;
                                      }},
                                     ClientAreaResizeEvent::typeId);
    }
    void TearDown() override {
        Message leftover;
        // Each call takes one message off the queue, so the loop ends when none is left. A message
        // left behind could be read by a later test as its own.
        while (peekMessage(leftover)) {
        }
    }

    void send(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0) {
        EXPECT_EQ(app.handleMessage(window, message, wParam, lParam), 0);
    }
    void sendRawMouse(int32_t dx, int32_t dy, uint16_t flags) {
        RawMouse mouse;
        mouse.lLastX = dx;
        mouse.lLastY = dy;
        mouse.usButtonFlags = flags;
        // The packet is not part of the message: lParam carries the value under which it was
        // stored, and the handler fetches it by that.
        send(WM_INPUT, 0, storeRawMousePacket(mouse));
    }
};

} // namespace

TEST_F(MessageHandling, AutoRepeatIsDroppedAndListsHoldAtMost128Codes) {
    send(WM_KEYDOWN, 0x57);
    send(WM_KEYDOWN, 0x57, KEY_REPEAT_BIT);
    send(WM_KEYUP, 0x157); // only the low byte is a key code
    EXPECT_EQ(app.input.keyDownCount, 1u);
    EXPECT_EQ(app.input.keyUpCount, 1u);
    EXPECT_EQ(app.input.keyUpCodes[0], 0x57);

    // Sent without the repeat bit, so each one counts as a new press. With the press recorded
    // above, 201 presses meet a list that stops at its limit.
    for (int i = 0; i < 200; ++i)
        send(WM_KEYDOWN, 0x41);
    EXPECT_EQ(app.input.keyDownCount, InputState::maxKeyCodes);
}

TEST_F(MessageHandling, CursorWordsAreSignExtendedAndButtonsRecordTransitions) {
    // The coordinates travel as 16-bit words: -5 is packed as 0xFFFB, which would read as 65531 if
    // it were not sign-extended.
    send(WM_MOUSEMOVE, 0, makeLParam(-5, 300));
    EXPECT_EQ(app.input.cursorX, -5);
    EXPECT_EQ(app.input.cursorY, 300);

    send(WM_LBUTTONDOWN, 0, makeLParam(1, 2));
    send(WM_RBUTTONUP, 0, makeLParam(3, 4));
    send(WM_MBUTTONDOWN, 0, makeLParam(5, 6));
    EXPECT_EQ(app.input.leftButton, Pressed);
    EXPECT_EQ(app.input.rightButton, Released);
    EXPECT_EQ(app.input.middleButton, Pressed);
    // Button messages move the cursor too, so it stands where the last of the three put it.
    EXPECT_EQ(app.input.cursorX, 5);

    // The wheel distance sits in the high word of wParam. Narrowing -240 to 16 bits first gives
    // 0xFF10; widened directly, its sign would fill the upper 32 bits as well.
    send(WM_MOUSEWHEEL, static_cast<uint64_t>(static_cast<uint16_t>(-240)) << 16,
         makeLParam(1500, -20));
    EXPECT_EQ(app.input.wheelDelta, -240);
    EXPECT_EQ(app.input.cursorX, 1500);
    EXPECT_EQ(app.input.cursorY, -20);
}

TEST_F(MessageHandling, LaterRawPacketReplacesMotionAndDownWinsOverUp) {
    sendRawMouse(10, -4, RI_MOUSE_LEFT_BUTTON_DOWN);
    sendRawMouse(3, 7, RI_MOUSE_RIGHT_BUTTON_DOWN | RI_MOUSE_RIGHT_BUTTON_UP);
    // Motion is replaced, not summed: 3 rather than 10 + 3 = 13.
    EXPECT_EQ(app.input.rawDeltaX, 3);
    EXPECT_EQ(app.input.rawDeltaY, 7);
    EXPECT_EQ(app.input.rawLeftButton, Pressed); // untouched by the second packet
    EXPECT_EQ(app.input.rawRightButton, Pressed);

    // The zero motion also overwrites the deltas, which is why 0 is the value the unreadable
    // packet must leave in place.
    sendRawMouse(0, 0, RI_MOUSE_LEFT_BUTTON_UP | RI_MOUSE_MIDDLE_BUTTON_UP);
    EXPECT_EQ(app.input.rawLeftButton, Released);
    EXPECT_EQ(app.input.rawMiddleButton, Released);

    // An unreadable packet leaves the raw fields as they were.
    send(WM_INPUT, 0, -1);
    EXPECT_EQ(app.input.rawDeltaX, 0);
    EXPECT_EQ(app.input.rawLeftButton, Released);
}

TEST_F(MessageHandling, SizeTriggersResizeSynchronouslyExceptWhenMinimized) {
    send(WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_TRUE(resizes.empty());
    send(WM_SIZE, SIZE_RESTORED, makeLParam(1024, 768));
    send(WM_SIZE, SIZE_MAXIMIZED, makeLParam(1920, 1080));
    // Compared straight after sending, with no event update in between, so the listener must have
    // run inside the handler.
    EXPECT_EQ(resizes, (std::vector<std::pair<uint32_t, uint32_t>>{{1024, 768}, {1920, 1080}}));
}

TEST_F(MessageHandling, DestroyPostsQuit) {
    send(WM_DESTROY);
    Message message;
    ASSERT_TRUE(peekMessage(message));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 0u);
}

TEST_F(MessageHandling, ClearInputKeepsGamepadsAndThresholds) {
    send(WM_KEYDOWN, 0x41);
    send(WM_MOUSEMOVE, 0, makeLParam(7, 8));
    app.input.gamepads[2].userIndex = 2;
    app.input.connectedGamepadCount = 1;
    clearInput(app.input);
    EXPECT_EQ(app.input.keyDownCount, 0u);
    // The stored code is cleared as well as the count.
    EXPECT_EQ(app.input.keyDownCodes[0], 0);
    EXPECT_EQ(app.input.cursorX, 0);
    EXPECT_EQ(app.input.gamepads[2].userIndex, 2);
    EXPECT_EQ(app.input.connectedGamepadCount, 1u);
    EXPECT_EQ(app.input.leftThumbDeadZone, 7849);
}

TEST(WindowPlacement, CentredAndMayExtendPastTheScreen) {
    const Point centred = centredWindowPosition(1920, 1080, 800, 600);
    EXPECT_EQ(centred.x, 560);
    EXPECT_EQ(centred.y, 240);
    // Half the window is taken from half the screen in whole numbers: 1025 / 2 is 512 and 2001 / 2
    // is 1000. The results, -112 and -700, are kept rather than raised to 0.
    const Point oversized = centredWindowPosition(800, 600, 1025, 2001);
    EXPECT_EQ(oversized.x, 400 - 512);
    EXPECT_EQ(oversized.y, 300 - 1000);
}
