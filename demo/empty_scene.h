#pragma once

#include "scenes/scene.h"

class VantorDemoApplication;

// The loading scene, shown while the demonstration scene initializes in the background.
class EmptyScene : public Vantor::Scene {
public:
    EmptyScene(VantorDemoApplication& application, int32_t environmentMapDimensions);

    bool initialize() override;
    void update(float dt) override;
    bool teardown() override;

private:
    VantorDemoApplication& application;
};
