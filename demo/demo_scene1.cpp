#include "demo/demo_scene1.h"

#include "cameras/camera_drive.h"
#include "demo/empty_scene.h"
#include "demo/vantor_demo_application.h"

#include <algorithm>
#include <numbers>
#include <sstream>

using namespace Vantor;

float DemoScene1::projectileCooldown = 0.0f;

DemoScene1::DemoScene1(VantorDemoApplication& application)
    : Scene(application.settings.environmentMapDimensions), animationFactory(&eventManager),
      renderFactory(&eventManager), transformFactory(&eventManager), lightFactory(&eventManager),
      physicsFactory(&eventManager), boundingFactory(&eventManager),
      collisionWorld(0.8f, 0.3f, 0.1f, ContactResolver(32768, 32768)),
      cameraController(&application.input), tuningController(&application.input),
      application(application) {
    // Tuning keys: Y, K, L, J, R, E, Q.
    const uint8_t tuningCodes[DemoController::count] = {0x59, 0x4B, 0x4C, 0x4A, 0x52, 0x45, 0x51};
    for (uint32_t i = 0; i < DemoController::count; ++i)
        tuningController.keyCodes[i] = tuningCodes[i];
}

bool DemoScene1::initialize() {
    camera = std::make_unique<FirstPersonCamera>();
    cameras.push_back(camera.get());
    camera->setProjection(std::numbers::pi_v<float> / 4.0f,
                          static_cast<float>(application.device.clientWidth),
                          static_cast<float>(application.device.clientHeight), 0.01f, 500.0f);
    camera->setPosition(0, 50, 35);
    camera->lookAt(camera->position, {0, 0, 0}, {0, 1, 0});
    camera->update();
    cameraController.mouse.sensitivity = 0.25f;
    cameraController.mouse.deadZone = 1;
    return true;
}

void DemoScene1::update(float dt) {
    collisionPass(collisionWorld, dt);

    cameraController.update();
    tuningController.update();
    launchProjectile(dt);
    tuneFloorRoughness(dt);

    if (!cameras.empty())
        driveCamera(*camera, cameraController, cameraController.mouse, dt);
    queueStatusTexts();
}

void DemoScene1::launchProjectile(float dt) {
    if (projectileCooldown > 0.0f) {
        projectileCooldown -= dt;
        return;
    }
    if (!cameraController.mouse.leftHeld || projectileEntity == 0 || cameras.empty())
        return;
    auto* physics = entityManager.component<PhysicsComponent>(projectileEntity);
    if (!physics)
        return;
    projectileCooldown = 0.5f;
    RigidBody& body = physics->body;
    body.position = camera->position;
    body.velocity = camera->look * 15.0f;
    body.setAwake(true);
    body.motion = 2.0f * RigidBody::sleepThreshold;
    body.calculateDerivedData();
}

void DemoScene1::tuneFloorRoughness(float dt) {
    const float before = floorRoughness;
    if (tuningController.keyHeld[RaiseRoughness])
        floorRoughness += 0.5f * dt;
    else if (tuningController.keyHeld[LowerRoughness])
        floorRoughness -= 0.5f * dt;
    if (floorRoughness != before)
        floorRoughness = std::clamp(floorRoughness, 0.0f, 1.0f);
}

void DemoScene1::queueStatusTexts() {
    TextOverlay& overlay = application.renderSystem->textOverlay;
    std::ostringstream roughness;
    roughness << "Floor Roughness: " << floorRoughness;
    overlay.queueText({roughness.str(), {1, 320}, {0, 0, 1, 1}});
    if (cameras.empty())
        return;
    const float3& p = cameras.front()->position;
    std::ostringstream position;
    position << "Camera Position:  " << p.x << ", " << p.y << ", " << p.z << '\n';
    overlay.queueText({position.str(), {1, 240}, {0, 0, 1, 1}});
}

bool DemoScene1::teardown() {
    return true;
}

void DemoScene1::onResize(uint32_t width, uint32_t height) {
    reprojectCameras(*this, width, height);
}
