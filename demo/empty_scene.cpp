#include "demo/empty_scene.h"

EmptyScene::EmptyScene(VantorDemoApplication& application, int32_t environmentMapDimensions)
    : Scene(environmentMapDimensions), application(application) {}

bool EmptyScene::initialize() {
    return true;
}

void EmptyScene::update(float) {}

bool EmptyScene::teardown() {
    return true;
}
