#include "demo/vantor_demo_application.h"

#include <benchmark/benchmark.h>

// One frame of the engine as the demo runs headless with a fixed frame time: message pump,
// frame timer, hotkeys, load check, physics, scene update, skinning, events, statistics text and
// the render of the scene on top (the demonstration arena once it has loaded).
static void EmptyFrame(benchmark::State& state) {
    DemoRunOptions options;
    options.launch.headless = true;
    options.fixedFrameTime = 1.0f / 60.0f;
    VantorDemoApplication application(std::move(options));
    Vantor::setApplication(&application);
    if (!application.initialize(nullptr)) {
        state.SkipWithError("the application did not start");
        return;
    }
    application.beginRun();
    for (auto _ : state)
        application.runFrame();
    application.endRun();
    Vantor::setApplication(nullptr);
}
BENCHMARK(EmptyFrame);
