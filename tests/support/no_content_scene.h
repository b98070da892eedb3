#pragma once

#include "scenes/scene.h"

namespace Vantor::Testing {

// A scene with nothing in it, for renders and views whose content the caller supplies itself.
class NoContentScene : public Scene {
public:
    NoContentScene() : Scene(64) {}
    bool initialize() override { return true; }
    void update(float) override {}
    bool teardown() override { return true; }
};

} // namespace Vantor::Testing
