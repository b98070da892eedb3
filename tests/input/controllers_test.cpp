/*
 * Feeds hand-filled InputState values to the controllers and to pollGamepads and checks the fields
 * they leave behind. A test hands the state's address to a controller, so whatever it writes into
 * the state afterwards is seen by the next update(). The order within a frame is therefore fixed:
 * fill the state, call update(), then read the controller. Calling clearInput() between updates
 * plays the part of a new frame with no messages.
 */
#include "demo/demo_controller.h"
#include "input/gamepad.h"
#include "input/hotkey_controller.h"
#include "input/mouse_controller.h"

#include <gtest/gtest.h>

using namespace Vantor;

namespace {

// The count doubles as the write index, so codes are kept in call order until the count is reset.
void press(InputState& input, uint8_t code) {
    input.keyDownCodes[input.keyDownCount++] = code;
}
void release(InputState& input, uint8_t code) {
    input.keyUpCodes[input.keyUpCount++] = code;
}

} // namespace

TEST(HotkeyController, KeysStayHeldAcrossFramesUntilTheirRelease) {
    InputState input;
    HotkeyController hotkeys(&input);
    press(input, 0x74); // F5
    hotkeys.update();
    EXPECT_TRUE(hotkeys.keyHeld[HotkeyController::F5]);

    clearInput(input);
    hotkeys.update(); // a frame without key messages changes nothing
    EXPECT_TRUE(hotkeys.keyHeld[HotkeyController::F5]);

    release(input, 0x74);
    hotkeys.update();
    EXPECT_FALSE(hotkeys.keyHeld[HotkeyController::F5]);
}

TEST(HotkeyController, PressAndReleaseInOneFrameEndsNotHeldWhateverTheOrder) {
    InputState input;
    HotkeyController hotkeys(&input);
    press(input, 0x1B);
    release(input, 0x1B);
    // Presses and releases go into separate arrays, so their relative order is lost: after these
    // four calls both arrays hold 0x1B and then 0x78.
    release(input, 0x78);
    press(input, 0x78);
    hotkeys.update();
    EXPECT_FALSE(hotkeys.keyHeld[HotkeyController::Escape]);
    EXPECT_FALSE(hotkeys.keyHeld[HotkeyController::F9]);
}

TEST(DemoController, DefaultBindingsAndSlotsSharingACode) {
    InputState input;
    DemoController controller(&input);
    // Indexed by slot; the loop reads DemoController::count entries, so a new slot needs a code
    // here.
    const uint8_t expected[] = {0x57, 0x53, 0x44, 0x41, 0x50, 0x20, 0x1B};
    for (uint32_t i = 0; i < DemoController::count; ++i)
        EXPECT_EQ(controller.keyCodes[i], expected[i]);

    controller.keyCodes[4] = 0x57; // P rebound to W: slots 0 and 4 change together
    press(input, 0x57);
    controller.update();
    EXPECT_TRUE(controller.keyHeld[0]);
    EXPECT_TRUE(controller.keyHeld[4]);
}

TEST(MouseController, DeadZoneAndSensitivityScaleRawMotion) {
    InputState input;
    MouseController mouse(&input);
    // A magnitude below 3 gives 0, while 3 itself counts. The dead zone is not subtracted: 3
    // becomes 1.5 and 10 becomes 5. The factor 0.5 is the controller's initial one, since the test
    // sets none.
    mouse.deadZone = 3;
    const std::pair<int32_t, float> cases[] = {{-2, 0.0f}, {2, 0.0f},   {0, 0.0f},
                                               {3, 1.5f},  {-3, -1.5f}, {10, 5.0f}};
    for (auto [raw, scaled] : cases) {
        input.rawDeltaX = raw;
        mouse.update();
        EXPECT_EQ(mouse.deltaX, scaled) << raw;
    }
}

TEST(MouseController, ButtonsHoldAndAnchorOnPresses) {
    InputState input;
    MouseController mouse(&input);
    input.cursorX = 10;
    input.cursorY = 20;
    input.leftButton = Pressed;
    input.middleButton = Pressed;
    mouse.update();
    EXPECT_TRUE(mouse.leftHeld);
    EXPECT_TRUE(mouse.middleHeld);
    EXPECT_EQ(mouse.anchorX, 10);
    EXPECT_EQ(mouse.anchorY, 20);

    clearInput(input); // a frame without mouse messages
    mouse.update();
    EXPECT_EQ(mouse.cursorX, 0);
    EXPECT_EQ(mouse.anchorX, 10);
    EXPECT_TRUE(mouse.leftHeld);

    input.leftButton = Released;
    input.rightButton = Pressed;
    // The release and the new press share one frame, and the press alone moves the anchor from 10
    // to 5.
    input.cursorX = 5;
    mouse.update();
    EXPECT_FALSE(mouse.leftHeld);
    EXPECT_TRUE(mouse.rightHeld);
    EXPECT_EQ(mouse.anchorX, 5);
}

TEST(Gamepads, NoPadsMeansEverySlotDisconnected) {
    InputState input;
    // A stale count shows that polling overwrites the old value and does not add to it.
    input.connectedGamepadCount = 3;
    pollGamepads(input);
    EXPECT_EQ(input.connectedGamepadCount, 0u);
    for (const GamepadSlot& slot : input.gamepads) {
        EXPECT_EQ(slot.userIndex, -1);
        EXPECT_FALSE(slot.connected);
    }
}
