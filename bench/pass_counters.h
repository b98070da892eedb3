#pragma once

// Per-pass times of a few frames as benchmark counters.

#include "graphics/pass_profiler.h"

#include <benchmark/benchmark.h>

#include <string>

namespace Vantor {

// Sums the pass times of the frames a profiler publishes; reports their means per frame.
class PassTimeTotals {
public:
    void listenTo(PassProfiler& profiler) {
        profiler.setFrameListener([this](uint64_t, const FramePassTimes& times) { add(times); });
    }
    void add(const FramePassTimes& times) {
        ++frames;
        for (const PassTime& pass : times.passes())
            sums.add(pass.name, pass.milliseconds, pass.cpuMilliseconds);
    }
    // One counter per pass, "<pass><suffix>" in milliseconds per frame; with `withCpu`, also
    // "<pass> cpu" for the process CPU time.
    void report(benchmark::State& state, const std::string& suffix, bool withCpu) const {
        if (frames == 0)
            return;
        for (const PassTime& pass : sums.passes()) {
            state.counters[pass.name + suffix] = pass.milliseconds / double(frames);
            if (withCpu)
                state.counters[pass.name + " cpu"] = pass.cpuMilliseconds / double(frames);
        }
    }
    int frames = 0;

private:
    FramePassTimes sums;
};

} // namespace Vantor
