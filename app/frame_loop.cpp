/*
 * Does the frame's small calculations: physics sub-steps, hotkey cooldowns, which scene to reload,
 * and the statistics text. The functions keep no state of their own; cooldowns and the scene latch
 * belong to the caller. FrameStatistics fills its streams during a frame and takeText joins them,
 * after which the rendering time can be set for the next text.
 */
#include "app/frame_loop.h"

namespace Vantor {

uint32_t physicsSubStepCount(uint32_t framesPerSecond) {
    if (framesPerSecond == 0)
        return 1;
    // Whole-number division: 50 frames a second give 2 steps, 144 give 0, which the next line
    // raises to 1.
    const uint32_t steps = 120u / framesPerSecond;
    return steps == 0 ? 1 : steps;
}

bool fireWithCooldown(bool held, float& cooldown, float period, float dt) {
    // Firing returns before dt is taken off, so the new cooldown starts at the full period.
    if (held && !(cooldown > 0.0f)) {
        cooldown = period;
        return true;
    }
    cooldown -= dt;
    if (!(cooldown > 0.0f))
        cooldown = 0.0f;
    return false;
}

SceneReload checkSceneReload(const HotkeyController& hotkeys, HotkeyState& state,
                             uint32_t sceneCount) {
    if (sceneCount < 2)
        return SceneReload::None;
    const bool right = hotkeys.keyHeld[HotkeyController::Right];
    const bool left = hotkeys.keyHeld[HotkeyController::Left];
    const bool up = hotkeys.keyHeld[HotkeyController::Up];
    SceneReload reload = SceneReload::None;
    if (!state.sceneSwitchLatch) {
        if (right)
            reload = SceneReload::Next;
        else if (left)
            reload = SceneReload::Previous;
        else if (up)
            reload = SceneReload::Current;
    }
    if (reload != SceneReload::None)
        state.sceneSwitchLatch = true;
    else if (!right && !left && !up)
        state.sceneSwitchLatch = false;
    return reload;
}

uint32_t selectScene(SceneReload reload, uint32_t currentSceneId, uint32_t listSize) {
    switch (reload) {
    case SceneReload::Next:
        return (currentSceneId + 1) % listSize;
    case SceneReload::Previous:
        // Adding listSize first keeps the unsigned value from going below zero: id 0 of 3 gives 2.
        // The list must not be empty.
        return (currentSceneId + listSize - 1) % listSize;
    default:
        return currentSceneId;
    }
}

void FrameStatistics::beginFrame() {
    // The rendering time is left alone here, as it comes from the previous frame and still has to
    // be shown.
    frameStatistics.str({});
    stepCount.str({});
}

void FrameStatistics::addStage(std::string_view name, double milliseconds, bool spaceBeforeUnit) {
    frameStatistics << name << ":  " << shown(milliseconds) << (spaceBeforeUnit ? " ms\n" : "ms\n");
}

void FrameStatistics::setPhysicsSteps(uint32_t steps) {
    stepCount << "Physics steps:  " << steps << '\n';
}

std::string FrameStatistics::takeText(uint32_t framesPerSecond, float dt) {
    std::ostringstream text;
    text << "" << framesPerSecond << " FPS, " << dt * 1000.0f << " ms/frame\n"
         << renderTiming.str() << frameStatistics.str() << stepCount.str();
    renderTiming.str({});
    return text.str();
}

void FrameStatistics::setRenderingTime(double milliseconds) {
    renderTiming << "Rendering:  " << shown(milliseconds) << "ms\n";
}

} // namespace Vantor
