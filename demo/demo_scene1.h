#pragma once

#include "demo/demo_controller.h"
#include "entities/component_factory.h"
#include "scenes/scene.h"

class VantorDemoApplication;

// The demonstration scene.
class DemoScene1 : public Vantor::Scene {
public:
    explicit DemoScene1(VantorDemoApplication& application);

    bool initialize() override;
    void update(float dt) override;
    bool teardown() override;

    DemoController cameraController;
    DemoController tuningController;

    Vantor::AnimationFactory animationFactory;
    Vantor::RenderFactory renderFactory;
    Vantor::TransformFactory transformFactory;
    Vantor::LightFactory lightFactory;
    Vantor::PhysicsFactory physicsFactory;
    Vantor::BoundingFactory boundingFactory;

private:
    VantorDemoApplication& application;
};
