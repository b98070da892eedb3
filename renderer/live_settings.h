#pragma once

#include "graphics/settings.h"

namespace Vantor {

class RenderSystem;

// Applies the renderer switches that differ between `current` and `wanted` to a running render
// system through its setters, so the next frame shows them, and returns what now holds: `wanted`
// with the keys that cannot change while running (the probe cube size, the window keys) kept at
// `current`. Switching an effect on makes it with its targets; switching it off releases them.
// "i_maxNumForwardLights" and "b_enableBackgroundPass" change no picture and are only kept.
Settings applyLiveSettings(RenderSystem& renderSystem, const Settings& current,
                           const Settings& wanted);

} // namespace Vantor
