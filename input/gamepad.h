#pragma once

#include "input/input_state.h"

namespace Vantor {

// Records which of the gamepad slots 0 to 3 have a pad connected.
void pollGamepads(InputState& input);

} // namespace Vantor
