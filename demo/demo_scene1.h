#pragma once

#include "cameras/first_person_camera.h"
#include "demo/demo_controller.h"
#include "entities/component_factory.h"
#include "scenes/scene.h"
#include "simulation/collision_detection.h"

#include <memory>

class VantorDemoApplication;

// The demonstration scene: a flown camera, physics with collisions, and the tuning keys.
class DemoScene1 : public Vantor::Scene {
public:
    // Tuning-controller slots.
    enum TuningSlot : uint32_t {
        RaiseRoughness = 1,
        LowerRoughness = 3,
        SunOneWay = 5,
        SunOtherWay = 6
    };

    explicit DemoScene1(VantorDemoApplication& application);

    bool initialize() override;
    void update(float dt) override;
    bool teardown() override;
    void onResize(uint32_t width, uint32_t height) override;

    Vantor::AnimationFactory animationFactory;
    Vantor::RenderFactory renderFactory;
    Vantor::TransformFactory transformFactory;
    Vantor::LightFactory lightFactory;
    Vantor::PhysicsFactory physicsFactory;
    Vantor::BoundingFactory boundingFactory;

    Vantor::EntityId projectileEntity = 0;
    Vantor::CollisionWorld collisionWorld;
    DemoController cameraController;
    DemoController tuningController;
    float floorRoughness = 0.5f;

    // Seconds until the next ball may be thrown; kept for the process.
    static float projectileCooldown;

private:
    void launchProjectile(float dt);
    void tuneFloorRoughness(float dt);
    void queueStatusTexts();

    VantorDemoApplication& application;
    std::unique_ptr<Vantor::FirstPersonCamera> camera;
};
