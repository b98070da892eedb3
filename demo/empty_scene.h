#pragma once

#include "cameras/first_person_camera.h"
#include "scenes/scene.h"

#include <memory>

class VantorDemoApplication;

// The loading scene: one camera, no content, and a pulsing "L o a d i n g . . ." text, shown
// while the demonstration scene initializes in the background.
class EmptyScene : public Vantor::Scene {
public:
    EmptyScene(VantorDemoApplication& application, int32_t environmentMapDimensions);

    bool initialize() override;
    void update(float dt) override;
    bool teardown() override;
    void onResize(uint32_t width, uint32_t height) override;

    // The text's blend between dark grey and white, and its direction: kept for the process.
    static float loadingBlend;
    static bool loadingRising;

private:
    void queueSkyProgress(Vantor::float2 loadingPosition);

    VantorDemoApplication& application;
    std::unique_ptr<Vantor::FirstPersonCamera> camera;
};

// Gives every camera of a scene a projection of the new size, keeping its field of view and
// depth range.
void reprojectCameras(Vantor::Scene& scene, uint32_t width, uint32_t height);
