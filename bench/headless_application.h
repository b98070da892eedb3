#pragma once

// Benchmarks that need the real device start the headless demo application around their work.

#include "demo/vantor_demo_application.h"

#include <benchmark/benchmark.h>

namespace Vantor {

// Starts the headless demo application, runs `measure` with it, and stops it; a failed start
// skips the benchmark with an error.
template <class Measure> void withHeadlessApplication(benchmark::State& state, Measure measure) {
    DemoRunOptions options;
    options.launch.headless = true;
    VantorDemoApplication application(std::move(options));
    setApplication(&application);
    if (application.initialize(nullptr) && application.renderSystem)
        measure(application);
    else
        state.SkipWithError("the application did not start");
    setApplication(nullptr);
}

} // namespace Vantor
