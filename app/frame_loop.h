#pragma once

#include "app/frame_timer.h"
#include "input/hotkey_controller.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

namespace Vantor {

// Physics sub-steps per frame: about 120 a second of the measured frame rate, at least 1.
uint32_t physicsSubStepCount(uint32_t framesPerSecond);

// A hotkey with a cooldown: fires when held and the cooldown has run out, then restarts the
// cooldown at `period`; otherwise the cooldown runs down by dt, never below 0.
bool fireWithCooldown(bool held, float& cooldown, float period, float dt);

// The hotkey values that live for the whole process.
struct HotkeyState {
    float fullScreenCooldown = 0.0f;
    float screenshotCooldown = 0.0f;
    bool sceneSwitchLatch = false;
    uint32_t currentSceneId = 0;
};

enum class SceneReload { None, Current, Previous, Next };

// Which reload the held arrow keys ask for (only with two or more scenes on the stack), and
// the latch: a reload needs Right, Left and Up all released first.
SceneReload checkSceneReload(const HotkeyController& hotkeys, HotkeyState& state,
                             uint32_t sceneCount);
// The scene id a reload selects from a list of `listSize` scenes, wrapping at both ends.
uint32_t selectScene(SceneReload reload, uint32_t currentSceneId, uint32_t listSize);

// Times one stage of the frame with the performance counter.
class StageTimer {
public:
    StageTimer() : start(performanceCounter()) {}
    double elapsedMilliseconds() const {
        return static_cast<double>(performanceCounter() - start) *
               (1.0 / static_cast<double>(performanceFrequency())) * 1000.0;
    }

private:
    int64_t start;
};

// The statistics text at the top left of the screen: frame rate, frame time, the previous
// frame's rendering time, this frame's stage times and the physics step count.
class FrameStatistics {
public:
    void beginFrame();
    // "Input:  1.2 ms\n" with the space before "ms" where `spaceBeforeUnit`, else "1.2ms\n".
    void addStage(std::string_view name, double milliseconds, bool spaceBeforeUnit);
    void setPhysicsSteps(uint32_t steps);
    // Builds the text and empties the rendering time.
    std::string takeText(uint32_t framesPerSecond, float dt);
    void setRenderingTime(double milliseconds);
    // When off, every stage and rendering time shows as 0, for reproducible runs: measured
    // times differ from run to run.
    void showMeasuredTimes(bool show) { measuredTimesShown = show; }

private:
    double shown(double milliseconds) const { return measuredTimesShown ? milliseconds : 0.0; }

    bool measuredTimesShown = true;
    std::ostringstream renderTiming;
    std::ostringstream frameStatistics;
    std::ostringstream stepCount;
};

} // namespace Vantor
