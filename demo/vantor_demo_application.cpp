/*
 * Owns the demonstration's systems and drives its frames. A frame pumps messages, reads hotkeys,
 * takes in finished scene loads, runs the panel, steps physics, updates the scene and skinning,
 * processes events, and then renders. The order matters because the panel clears mouse input
 * before the scene reads it, and the texts must be queued before rendering. initialize has to
 * succeed before beginRun, and endRun follows the last frame. The pass profiler is shared between
 * the timings block, the panel and the profile file, and the device context holds a plain pointer
 * to it.
 */
#include "demo/vantor_demo_application.h"

#include "demo/demo_scene1.h"
#include "demo/empty_scene.h"
#include "scenes/scene_manager.h"

#include <algorithm>

using namespace Vantor;

namespace {

// Steps the frame timer's counter by a fixed interval at every reading, for reproducible runs.
FrameTimer::Counter fixedStepCounter(float seconds) {
    // The product is taken in double and truncated to whole counts: 0.25 seconds at 10,000,000
    // counts a second gives a step of 2,500,000. Every reading advances the count, so the elapsed
    // time depends on the number of readings alone.
    const auto step = static_cast<int64_t>(static_cast<double>(seconds) *
                                           static_cast<double>(performanceFrequency()));
    return [step, count = int64_t{0}]() mutable { return count += step; };
}

// Identifies the one scene of the selectable list; every entry is built as a DemoScene1.
constexpr uint32_t selectableSceneCount = 1;

constexpr uint8_t panelKey = 0x70;   // F1
constexpr uint8_t timingsKey = 0x72; // F3
// How the timings block measures when no profile is written (a profile is always synchronous).
// Waiting for each pass slows the frame down, but on a software driver the GPU timestamps put
// much of a pass's cost on the wrong pass, so only the waited-for times say where a frame goes.
constexpr ProfilingMode overlayProfilingMode = ProfilingMode::Synchronous;

bool keyWentDown(const KeyboardController& keyboard, uint8_t code) {
    // Just the first keysDownCount entries of the array are searched.
    return std::find(keyboard.keysDown, keyboard.keysDown + keyboard.keysDownCount, code) !=
           keyboard.keysDown + keyboard.keysDownCount;
}

} // namespace

// The base is initialized before the members, so it reads the launch options before the rest is
// moved away. The body must use options, since runOptions has been moved from by then.
VantorDemoApplication::VantorDemoApplication(DemoRunOptions runOptions)
    : WindowsApplication(runOptions.launch), options(std::move(runOptions)) {
    if (options.fixedFrameTime) {
        frameTimer = FrameTimer(fixedStepCounter(*options.fixedFrameTime), performanceFrequency());
        statistics.showMeasuredTimes(false);
    }
}

VantorDemoApplication::~VantorDemoApplication() {
    // The device context points at the profiler, so that link is cut first, before the systems are
    // released.
    detachProfiler();
    renderSystem.reset();
    physicsSystem.reset();
    animationSystem.reset();
}

bool VantorDemoApplication::restoreCursor() {
    setMouseLook(false);
    Platform::showCursor(true);
    // The caller in main also comes here after a failed initialization, when there may be no
    // window.
    if (window.handle)
        window.handle->releaseCursor();
    return true;
}

bool VantorDemoApplication::initialize(void* instance) {
    if (!WindowsApplication::initialize(instance))
        return false;
    Platform::showCursor(false);
    confineCursor();
    animationSystem = std::make_unique<AnimationSystem>();
    if (!animationSystem) {
        log.logError("Error creating the animation system.");
        return false;
    }
    physicsSystem = std::make_unique<PhysicsSystem>();
    if (!physicsSystem) {
        log.logError("Error creating the physics system.");
        return false;
    }
    renderSystem = createRenderSystem(device, settings);
    if (!renderSystem) {
        log.logError("Error creating the render system.");
        return false;
    }
    if (options.profilePath) {
        profileCsv = std::make_unique<PassProfileCsv>();
        std::string message;
        if (!profileCsv->open(*options.profilePath, message)) {
            log.logError("Unable to write the profile: " + message);
            return false;
        }
        // The file is opened first because attachProfiler installs the listener that writes rows
        // only if profileCsv already exists.
        attachProfiler(ProfilingMode::Synchronous);
    }
    // The script is moved into the player, so from here on scriptPlayer, not options.inputScript,
    // tells whether a script runs.
    if (options.inputScript)
        scriptPlayer.emplace(std::move(*options.inputScript), settings.clientWidth / 2,
                             settings.clientHeight / 2);
    return true;
}

int64_t VantorDemoApplication::handleMessage(Platform::Window& target, uint32_t message,
                                             uint64_t wParam, int64_t lParam) {
    // The panel sees the message first but does not consume it; the base class handles it in
    // either case.
    panel.onMessage(message, wParam, lParam);
    return WindowsApplication::handleMessage(target, message, wParam, lParam);
}

void VantorDemoApplication::run() {
    beginRun();
    while (running)
        runFrame();
    endRun();
}

void VantorDemoApplication::beginRun() {
    sceneManager = std::make_unique<SceneManager>();
    // The loading scene goes in first so that there is something to show while the second one
    // loads.
    sceneManager->load(std::make_unique<EmptyScene>(*this, settings.environmentMapDimensions),
                       false);
    sceneManager->load(std::make_unique<DemoScene1>(*this), true);
    // A missing font is logged and the run continues.
    if (!renderSystem->textOverlay.loadFont(fontPath))
        log.logError("Unable to load font.  No screen messages will appear.");

    resizeListener.owner = this;
    // The callback looks up sceneManager when it is called, so the listener must be removed before
    // the manager is destroyed, as endRun does.
    resizeListener.callback = [this](IEvent* event) {
        return onClientAreaResize(event, *sceneManager);
    };
    eventManager.addListener(resizeListener, ClientAreaResizeEvent::typeId);
    hotkeys = std::make_unique<HotkeyController>(&input);
}

void VantorDemoApplication::endRun() {
    eventManager.removeListener(resizeListener, ClientAreaResizeEvent::typeId);
    hotkeys.reset();
    sceneManager.reset();
}

void VantorDemoApplication::runFrame() {
    // The script plays before messages are pumped and counts frames from 0, since framesRun is
    // raised further down.
    if (scriptPlayer)
        scriptPlayer->playFrame(framesRun);
    pumpMessages();
    // A quit message comes after the window is gone: nothing is left to draw into.
    if (!running) {
        clearInput(input);
        return;
    }
    ++framesRun;
    // The current frame still runs to its end: with a limit of 3, the third frame clears the flag
    // and is the last one.
    if (options.frameLimit != 0 && framesRun >= options.frameLimit)
        running = false;
    const float dt = frameTimer.tick(settings.maxFramesPerSecond);
    statistics.beginFrame();

    StageTimer inputTimer;
    hotkeys->update();
    if (keyWentDown(hotkeys->keyboard, timingsKey))
        toggleTimings();
    if (keyWentDown(hotkeys->keyboard, panelKey))
        togglePanel();
    statistics.addStage("Input", inputTimer.elapsedMilliseconds(), true);

    if (hotkeys->keyHeld[HotkeyController::Escape])
        running = false;
    if (fireWithCooldown(hotkeys->keyHeld[HotkeyController::F5], hotkeyState.fullScreenCooldown,
                         5.0f, dt)) {
        // Entering full screen uses the configured screen size, leaving it the configured client
        // size.
        if (device.isWindowed())
            device.toggleFullScreen(static_cast<uint32_t>(settings.screenWidth),
                                    static_cast<uint32_t>(settings.screenHeight));
        else
            device.toggleFullScreen(static_cast<uint32_t>(settings.clientWidth),
                                    static_cast<uint32_t>(settings.clientHeight));
    }
    if (fireWithCooldown(hotkeys->keyHeld[HotkeyController::F9], hotkeyState.screenshotCooldown,
                         2.0f, dt))
        device.screenshotRequested = true;

    // A reload ends the frame before physics and drawing, although the frame has already been
    // counted.
    const SceneReload reload = checkSceneReload(*hotkeys, hotkeyState, sceneManager->sceneCount);
    if (reload != SceneReload::None) {
        reloadScene(reload);
        return; // the input record is kept for the next frame
    }

    Scene* scene = completeLoads();
    // An empty scene stack ends the run.
    if (!scene) {
        running = false;
        clearInput(input);
        return;
    }

    // Must come before mouse-look and the scene update, because a visible panel clears the mouse
    // input they would otherwise see.
    runPanel(dt, *scene);
    updateMouseLook(*scene);

    StageTimer physicsTimer;
    const uint32_t steps = physicsSubStepCount(frameTimer.framesPerSecond);
    // Splits the frame interval evenly, so the steps add up to dt: 4 steps of a 0.02 second frame
    // take 0.005 each. With a count of 0 neither the loop body nor the division runs.
    for (uint32_t i = 0; i < steps; ++i)
        physicsSystem->physicsStep(*scene, dt / static_cast<float>(steps));
    statistics.setPhysicsSteps(steps);
    statistics.addStage("Physics", physicsTimer.elapsedMilliseconds(), true);

    StageTimer updateTimer;
    scene->update(dt);
    statistics.addStage("Scene Update", updateTimer.elapsedMilliseconds(), false);

    StageTimer skinningTimer;
    animationSystem->updateSkinning(*scene, dt);
    statistics.addStage("Skinning", skinningTimer.elapsedMilliseconds(), false);

    StageTimer eventTimer;
    eventManager.processEvents();
    statistics.addStage("Event Processing", eventTimer.elapsedMilliseconds(), false);

    const uint32_t fps = frameTimer.framesPerSecond;
    const float4 colour = fps > 30 ? float4{0, 1, 0, 1} : float4{1, 0, 0, 1};
    // The text is taken before rendering, so the rendering time measured below can appear in a
    // later frame at the earliest. It is green above 30 frames a second and red at 30 or less.
    renderSystem->textOverlay.queueText({statistics.takeText(fps, dt), {1, 1}, colour});
    if (showTimings && profiler)
        renderSystem->textOverlay.queueText(
            {passTimingsText(profiler->averages(), profiler->mode()), timingsPosition(), colour});

    StageTimer renderTimer;
    if (profiler)
        profiler->beginFrame();
    renderSystem->renderFrame(*scene, dt);
    if (profiler)
        profiler->endFrame();
    statistics.setRenderingTime(renderTimer.elapsedMilliseconds());

    // Input lasts for one frame; without this, movement and buttons would be applied again in the
    // next.
    clearInput(input);
}

// A headless run has nobody to watch a loading screen: it waits for the scene and for what the
// scene loads in the background, so they land on the first frame after the load began and every
// run of the same command draws the same frames.
Scene* VantorDemoApplication::completeLoads() {
    if (!launchOptions.headless) {
        sceneManager->completeLoad();
        return sceneManager->top();
    }
    sceneManager->finishLoad();
    Scene* scene = sceneManager->top();
    if (scene)
        scene->waitForBackgroundLoads();
    return scene;
}

// The timings block stands at the top right, clear of the statistics and the scene's texts.
float2 VantorDemoApplication::timingsPosition() const {
    constexpr float blockWidth = 330.0f;
    // A width of 1280 puts the block at x = 950; in a window narrower than the block it starts at
    // 1.
    return {std::max(1.0f, float(device.clientWidth) - blockWidth), 1.0f};
}

void VantorDemoApplication::toggleTimings() {
    showTimings = !showTimings;
    updateProfiler();
}

void VantorDemoApplication::togglePanel() {
    panel.toggle();
    // The state is read back after the toggle because showing can fail, and then the cursor must
    // stay hidden.
    Platform::showCursor(panel.visible());
    updateProfiler();
}

void VantorDemoApplication::updateProfiler() {
    // Closing one view keeps the profiler if the other still needs it. An attached profiler is
    // left as it is, and one that feeds a profile file is not removed here.
    const bool wanted = showTimings || panel.visible();
    if (wanted && !profiler)
        attachProfiler(overlayProfilingMode);
    else if (!wanted && !profileCsv)
        detachProfiler();
}

void VantorDemoApplication::runPanel(float dt, Scene& scene) {
    // Recorded even while hidden, so the plots already have a history when the panel opens.
    // Without a profiler it gets just the frame time.
    panel.recordFrame(dt, profiler.get());
    if (!panel.visible())
        return;
    panel.buildFrame(dt, dynamic_cast<DemoScene1*>(&scene));
    // The panel has its own input from window messages, so clearing this record takes the mouse
    // from the scene alone. Keyboard state is untouched.
    input.cursorX = input.cursorY = input.wheelDelta = 0;
    input.leftButton = input.middleButton = input.rightButton = None;
    input.rawDeltaX = input.rawDeltaY = 0;
    input.rawLeftButton = input.rawMiddleButton = input.rawRightButton = None;
}

void VantorDemoApplication::updateMouseLook(const Scene& scene) {
    // The cast tells the demonstration scene from the loading scene, which leaves the mouse free.
    const bool flying = dynamic_cast<const DemoScene1*>(&scene) != nullptr;
    setMouseLook(flying && !panel.visible() && window.handle && window.handle->hasInputFocus());
}

void VantorDemoApplication::attachProfiler(ProfilingMode mode) {
    profiler = std::make_unique<PassProfiler>(device.device.get(),
                                              device.context.immediateContext.get(), mode);
    // Rows carry framesRun instead of the profiler's own frame number, which the listener ignores.
    if (profileCsv)
        profiler->setFrameListener([this](uint64_t, const FramePassTimes& times) {
            profileCsv->addFrame(framesRun, times);
        });
    device.context.profiler = profiler.get();
}

void VantorDemoApplication::detachProfiler() {
    // The context's pointer is cleared first so that it does not outlive the profiler.
    device.context.profiler = nullptr;
    profiler.reset();
}

void VantorDemoApplication::reloadScene(SceneReload reload) {
    hotkeyState.currentSceneId =
        selectScene(reload, hotkeyState.currentSceneId, selectableSceneCount);
    // The replacement is constructed before the current scene is popped, so an exception in its
    // constructor leaves the stack unchanged.
    auto scene = std::make_unique<DemoScene1>(*this);
    if (sceneManager->sceneCount > 0)
        sceneManager->pop();
    sceneManager->load(std::move(scene), true);
}

bool VantorDemoApplication::onClientAreaResize(IEvent* event, SceneManager& sceneManager) {
    auto* resized = eventAs<ClientAreaResizeEvent>(event);
    if (!resized)
        return false;
    device.onResize(resized->width, resized->height);
    if (renderSystem)
        renderSystem->resize(resized->width, resized->height);
    // Scenes below the top are resized too, so their cameras have the right projection when they
    // come up again.
    for (auto& scene : sceneManager.scenes)
        scene->onResize(resized->width, resized->height);
    confineCursor();
    return true;
}
