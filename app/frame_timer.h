#pragma once

#include <cstdint>
#include <functional>

namespace Vantor {

// Paces frames with a busy wait on the performance counter and returns the moving average of
// up to 20 accepted frame intervals.
class FrameTimer {
public:
    static constexpr uint32_t maxSamples = 20;
    // This many hitches in a row are no hitches but the frames' new pace.
    static constexpr uint32_t sustainedPace = 3;
    using Counter = std::function<int64_t()>;

    // The counter defaults to the platform's performance counter; tests hand in their own.
    FrameTimer();
    FrameTimer(Counter counter, int64_t countsPerSecond);

    // Waits for the frame cap (0: none) and returns the average frame time in seconds.
    float tick(float maxFramesPerSecond);

    int64_t currentCount = 0;
    int64_t previousCount = 0;
    int64_t countsPerSecond = 0;
    uint32_t framesPerSecond = 0;
    uint32_t framesInWindow = 0;
    uint32_t sampleCount = 0;
    float averageFrameTime = 0.0f;
    float secondsPerCount = 0.0f;
    float windowTime = 0.0f;
    float samples[maxSamples] = {};
    uint32_t rejectedInARow = 0;

private:
    Counter counter;
};

// The platform's high-resolution counter and its frequency.
int64_t performanceCounter();
int64_t performanceFrequency();

} // namespace Vantor
