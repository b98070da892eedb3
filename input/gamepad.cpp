/*
 * Counts the pads SDL recognises and fills the slots from the front, so connected slots have no
 * gaps.
 */
#include "input/gamepad.h"

#include <SDL.h>

namespace Vantor {

void pollGamepads(InputState& input) {
    input.connectedGamepadCount = 0;
    int connected = 0;
    // If SDL's controller subsystem is not running, connected stays 0 and every slot is marked
    // empty.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) & SDL_INIT_GAMECONTROLLER) {
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            connected += SDL_IsGameController(i) ? 1 : 0;
    }
    for (int i = 0; i < 4; ++i) {
        GamepadSlot& slot = input.gamepads[i];
        slot.connected = i < connected;
        slot.userIndex = slot.connected ? i : -1;
        input.connectedGamepadCount += slot.connected ? 1 : 0;
    }
}

} // namespace Vantor
