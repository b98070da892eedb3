/*
 * Fills the frames shown while another scene loads, using a single camera at the origin that looks
 * along +z. An update moves a blend value with the elapsed time, turns it into a text colour and
 * queues the text, then adds a percentage line while the application reports progress below 1. All
 * output goes through the render system's text overlay, so that system must exist before update
 * runs.
 */
#include "demo/empty_scene.h"

#include "demo/vantor_demo_application.h"

#include <numbers>
#include <string>

using namespace Vantor;

float EmptyScene::loadingBlend = 0.0f;
bool EmptyScene::loadingRising = true;

EmptyScene::EmptyScene(VantorDemoApplication& application, int32_t environmentMapDimensions)
    : Scene(environmentMapDimensions), application(application) {}

bool EmptyScene::initialize() {
    camera = std::make_unique<FirstPersonCamera>();
    // The list holds a plain pointer; the member keeps ownership.
    cameras.push_back(camera.get());
    camera->setProjection(std::numbers::pi_v<float> / 4.0f,
                          static_cast<float>(application.device.clientWidth),
                          static_cast<float>(application.device.clientHeight), 0.01f, 1000.0f);
    camera->setPosition(0, 0, 0);
    camera->lookAt({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    camera->update();
    return true;
}

void EmptyScene::update(float dt) {
    loadingBlend += loadingRising ? dt : -dt;
    // Clamping before turning round keeps an overshoot from trapping the value outside the range.
    // At 0.98 with dt 0.05 the sum 1.03 becomes 1, and the next such frame gives 0.95.
    if (!(loadingBlend > 0.0f && loadingBlend < 1.0f)) {
        loadingBlend = loadingBlend < 0.0f ? 0.0f : (loadingBlend > 1.0f ? 1.0f : loadingBlend);
        loadingRising = !loadingRising;
    }
    // Lifts the dark end so the text stays readable: blend 0 gives 0.1, 0.5 gives 0.55 and 1 gives
    // 1.
    const float grey = 0.1f * (1.0f - loadingBlend);
    const float4 colour{loadingBlend + grey, loadingBlend + grey, loadingBlend + grey, 1.0f};
    const float2 position{static_cast<float>(application.device.clientWidth) * 0.5f - 50.0f,
                          static_cast<float>(application.device.clientHeight) * 0.5f - 14.0f};
    application.renderSystem->textOverlay.queueText({"L o a d i n g . . .", position, colour});
    queueSkyProgress(position);
}

// While the sky's tables are computed, how far they are, under the loading text.
void EmptyScene::queueSkyProgress(float2 loadingPosition) {
    const float progress = application.loadingProgress();
    if (!(progress < 1.0f))
        return;
    // The cast truncates, so 0.999 shows as 99 %.
    const int percent = static_cast<int>(progress * 100.0f);
    const float2 position{loadingPosition.x - 60.0f, loadingPosition.y + 30.0f};
    application.renderSystem->textOverlay.queueText(
        {"Computing the sky: " + std::to_string(percent) + " %",
         position,
         {0.6f, 0.6f, 0.6f, 1.0f}});
}

bool EmptyScene::teardown() {
    return true;
}

void EmptyScene::onResize(uint32_t width, uint32_t height) {
    reprojectCameras(*this, width, height);
}

void reprojectCameras(Scene& scene, uint32_t width, uint32_t height) {
    for (BaseCamera* each : scene.cameras)
        each->setProjection(each->verticalFov, static_cast<float>(width),
                            static_cast<float>(height), each->nearZ, each->farZ);
    for (BaseCamera* each : scene.cameras)
        each->update();
}
