#include "demo/demo_scene1.h"

#include "demo/vantor_demo_application.h"

DemoScene1::DemoScene1(VantorDemoApplication& application)
    : Scene(application.settings.environmentMapDimensions), cameraController(&application.input),
      tuningController(&application.input), animationFactory(&eventManager),
      renderFactory(&eventManager), transformFactory(&eventManager), lightFactory(&eventManager),
      physicsFactory(&eventManager), boundingFactory(&eventManager), application(application) {
    // Tuning keys: Y, K, L, J, R, E, Q.
    const uint8_t tuningCodes[DemoController::count] = {0x59, 0x4B, 0x4C, 0x4A, 0x52, 0x45, 0x51};
    for (uint32_t i = 0; i < DemoController::count; ++i)
        tuningController.keyCodes[i] = tuningCodes[i];
}

bool DemoScene1::initialize() {
    return true;
}

void DemoScene1::update(float) {
    cameraController.update();
    tuningController.update();
}

bool DemoScene1::teardown() {
    return true;
}
