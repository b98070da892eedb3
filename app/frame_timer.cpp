#include "app/frame_timer.h"

#include <chrono>
#include <cmath>

namespace Vantor {

int64_t performanceCounter() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t performanceFrequency() {
    return 1'000'000'000;
}

FrameTimer::FrameTimer() : FrameTimer(performanceCounter, performanceFrequency()) {}

FrameTimer::FrameTimer(Counter counter, int64_t countsPerSecond)
    : countsPerSecond(countsPerSecond), counter(std::move(counter)) {
    secondsPerCount = 1.0f / static_cast<float>(countsPerSecond);
    currentCount = previousCount = this->counter();
}

float FrameTimer::tick(float maxFramesPerSecond) {
    float interval = 0.0f;
    do {
        currentCount = counter();
        interval = static_cast<float>(currentCount - previousCount) * secondsPerCount;
    } while (maxFramesPerSecond > 0.0f && interval < 1.0f / maxFramesPerSecond);
    previousCount = currentCount;

    // An interval a second or more away from the average is a hitch and stays out of it, unless
    // there is no average yet or the frames keep that pace: then it is the new pace.
    const bool hitch = std::fabs(interval - averageFrameTime) >= 1.0f;
    rejectedInARow = hitch ? rejectedInARow + 1 : 0;
    if (rejectedInARow >= sustainedPace) {
        sampleCount = 0;
        rejectedInARow = 0;
    }
    if (!hitch || sampleCount == 0) {
        for (uint32_t i = maxSamples - 1; i > 0; --i)
            samples[i] = samples[i - 1];
        samples[0] = interval;
        if (sampleCount < maxSamples)
            ++sampleCount;
    }

    ++framesInWindow;
    windowTime += interval;
    if (windowTime > 1.0f) {
        framesPerSecond = framesInWindow;
        framesInWindow = 0;
        windowTime = 0.0f;
    }

    float sum = 0.0f;
    for (uint32_t i = 0; i < sampleCount; ++i)
        sum += samples[i];
    averageFrameTime = sampleCount == 0 ? 0.0f : sum / static_cast<float>(sampleCount);
    return averageFrameTime;
}

} // namespace Vantor
