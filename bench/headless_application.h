#pragma once

// Benchmarks that need the real device start the headless demo application around their work.

#include "demo/vantor_demo_application.h"
#include "renderer/live_settings.h"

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

// Switches off the effects the renderer gained after its first frame-cost measurements: ambient
// occlusion, subsurface scattering, screen-space reflections, bloom and lens flare. Tone
// mapping, FXAA and motion blur stay.
inline void switchToEarlierEffects(VantorDemoApplication& application) {
    Settings wanted = application.settings;
    wanted.enableAmbientOcclusion = false;
    wanted.enableSubsurfaceScattering = false;
    wanted.enableScreenSpaceReflections = 0;
    wanted.enableBloom = false;
    wanted.enableLensFlare = false;
    application.settings =
        applyLiveSettings(*application.renderSystem, application.settings, wanted);
}

} // namespace Vantor
