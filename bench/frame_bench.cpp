#include "demo/vantor_demo_application.h"
#include "headless_application.h"
#include "pass_counters.h"
#include "renderer/environment_probes.h"
#include "scenes/scene.h"
#include "texel_read_back.h"

#include <benchmark/benchmark.h>

#include <chrono>

// Starts the headless demo with a fixed frame time of 1/60 s and begins its run, runs `measure`
// with it, and ends the run; a failed start skips the benchmark with an error.
template <class Measure> static void withRunningDemo(benchmark::State& state, Measure measure) {
    DemoRunOptions options;
    options.launch.headless = true;
    options.fixedFrameTime = 1.0f / 60.0f;
    VantorDemoApplication application(std::move(options));
    Vantor::setApplication(&application);
    if (application.initialize(nullptr)) {
        application.beginRun();
        measure(application);
        application.endRun();
    } else {
        state.SkipWithError("the application did not start");
    }
    Vantor::setApplication(nullptr);
}

// One frame of the engine as the demo runs headless with a fixed frame time: message pump,
// frame timer, hotkeys, load check, physics, scene update, skinning, events, statistics text and
// the render of the scene on top (the demonstration arena once it has loaded).
static void EmptyFrame(benchmark::State& state) {
    withRunningDemo(state, [&](VantorDemoApplication& application) {
        for (auto _ : state)
            application.runFrame();
    });
}
BENCHMARK(EmptyFrame);

// Milliseconds per frame of `count` frames of the application.
static double millisecondsPerFrame(VantorDemoApplication& application, int count) {
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < count; ++frame)
        application.runFrame();
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    return elapsed.count() / count;
}

// The two ways of timing the passes of the demo frame (headless, 800 x 600, the start view)
// side by side, in milliseconds per frame: "<pass>" waits for each pass and reads the wall
// clock, "<pass> cpu" the process CPU time of the same wait, "<pass> stamp" the GPU timestamps
// of frames that do not wait. "frame ..." is the whole frame without a profiler, waiting for
// each pass, and with timestamps.
static void DemoFramePassTimes(benchmark::State& state) {
    using namespace Vantor;
    constexpr int warmUpFrames = 30, measuredFrames = 30, framesInFlight = 4;
    PassTimeTotals waited, stamped;
    withRunningDemo(state, [&](VantorDemoApplication& application) {
        for (auto _ : state) {
            for (int frame = 0; frame < warmUpFrames; ++frame)
                application.runFrame();
            state.counters["frame"] = millisecondsPerFrame(application, measuredFrames);
            application.attachProfiler(ProfilingMode::Synchronous);
            waited.listenTo(*application.profiler);
            state.counters["frame waited"] = millisecondsPerFrame(application, measuredFrames);
            application.attachProfiler(ProfilingMode::Timestamps);
            stamped.listenTo(*application.profiler);
            state.counters["frame stamped"] =
                millisecondsPerFrame(application, measuredFrames + framesInFlight);
            application.detachProfiler();
        }
    });
    waited.report(state, "", true);
    stamped.report(state, " stamp", false);
    state.counters["stamped frames"] = stamped.frames;
}
BENCHMARK(DemoFramePassTimes)->Iterations(1)->Unit(benchmark::kMillisecond);

// The demo as it stood before shadows and the screen-space effects: every light unshadowed, no
// ambient occlusion, subsurface scattering, reflections, bloom or lens flare. The sky and the
// probes' indirect light belong to the scene and stay; their passes show by name.
static void switchToEarlierFeatureSet(VantorDemoApplication& application) {
    using namespace Vantor;
    switchToEarlierEffects(application);
    for (EntityRecord* entity : application.currentScene()->lightSet.members)
        componentOf<LightComponent>(*entity)->shadowMode = 0;
}

// The demo frame at 800 x 600 from the start view, headless, with the settings as the demo
// ships (argument 1) or the earlier feature set (argument 0): the process CPU time of all threads
// per frame ("cpu", what a software rasterizer works) and the wall time ("wall") over 60 frames
// that are not profiled, then the split by pass ("<pass> cpu") over 30 frames that wait for each
// pass.
static void DemoFrame(benchmark::State& state) {
    using namespace Vantor;
    constexpr int warmUpFrames = 30, measuredFrames = 60, profiledFrames = 30;
    PassTimeTotals passes;
    withRunningDemo(state, [&](VantorDemoApplication& application) {
        for (int frame = 0; frame < warmUpFrames; ++frame)
            application.runFrame();
        if (state.range(0) == 0)
            switchToEarlierFeatureSet(application);
        for (auto _ : state) {
            for (int frame = 0; frame < warmUpFrames; ++frame)
                application.runFrame();
            const double cpuStart = processCpuSeconds();
            state.counters["wall"] = millisecondsPerFrame(application, measuredFrames);
            state.counters["cpu"] = (processCpuSeconds() - cpuStart) * 1e3 / measuredFrames;
            application.attachProfiler(ProfilingMode::Synchronous);
            passes.listenTo(*application.profiler);
            millisecondsPerFrame(application, profiledFrames);
            application.detachProfiler();
        }
    });
    passes.report(state, "", true);
}
BENCHMARK(DemoFrame)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The demo frame (headless, 800 x 600, the start view, the arena loaded) with its lights'
// shadows (argument 1) and with every light's shadow mode set to 0 (argument 0).
static void DemoFrameShadows(benchmark::State& state) {
    using namespace Vantor;
    withRunningDemo(state, [&](VantorDemoApplication& application) {
        for (int frame = 0; frame < 30; ++frame)
            application.runFrame();
        if (state.range(0) == 0) {
            for (EntityRecord* entity : application.currentScene()->lightSet.members)
                componentOf<LightComponent>(*entity)->shadowMode = 0;
        }
        for (auto _ : state)
            application.runFrame();
    });
}
BENCHMARK(DemoFrameShadows)
    ->Arg(0)
    ->Arg(1)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// Starts the headless demo and runs it until the arena is loaded and every probe captured.
static bool startDemo(benchmark::State& state, VantorDemoApplication& application) {
    Vantor::gApplication = &application;
    if (!application.initialize(nullptr)) {
        state.SkipWithError("the application did not start");
        return false;
    }
    application.beginRun();
    for (int frame = 0; frame < 40; ++frame)
        application.runFrame();
    return true;
}

static DemoRunOptions headlessOptions() {
    DemoRunOptions options;
    options.launch.headless = true;
    options.fixedFrameTime = 1.0f / 60.0f;
    return options;
}

// One probe face of the demo arena (the first global probe's +x face, at the default 64 x 64)
// rendered by the probe renderer, waited for through a texel read that follows it (the driver
// runs the commands in order).
static void DemoProbeFace(benchmark::State& state) {
    using namespace Vantor;
    VantorDemoApplication application(headlessOptions());
    if (!startDemo(state, application))
        return;
    Scene& scene = *application.currentScene();
    EnvironmentProbeRenderer& probes = application.renderSystem->environmentProbes;
    probes.facesPerFrame = 1;
    TexelReadBack readBack(application.device,
                           application.renderSystem->lightPass.target0.renderTargetView.get(),
                           DXGI_FORMAT_R16G16B16A16_FLOAT);
    for (auto _ : state) {
        scene.probes->probes[0].dirtyFaces = 1;
        probes.updateProbes(scene, 1.0f / 60.0f);
        readBack.read();
    }
    application.endRun();
    gApplication = nullptr;
}
BENCHMARK(DemoProbeFace)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The demo frame with every probe face dirty each frame (the sun turning) and the given number
// of probe faces rendered per frame: 0 (none), 1 (the default) and 6 (one probe a frame).
static void DemoFrameProbeSteps(benchmark::State& state) {
    using namespace Vantor;
    VantorDemoApplication application(headlessOptions());
    if (!startDemo(state, application))
        return;
    Scene& scene = *application.currentScene();
    application.renderSystem->environmentProbes.facesPerFrame = uint32_t(state.range(0));
    for (auto _ : state) {
        scene.probes->markAllDirty();
        application.runFrame();
    }
    application.endRun();
    gApplication = nullptr;
}
BENCHMARK(DemoFrameProbeSteps)
    ->Arg(0)
    ->Arg(1)
    ->Arg(6)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
