#pragma once

namespace Vantor {

class Scene;

// Integrates a scene's rigid bodies; the frame loop runs it several times a frame.
class PhysicsSystem {
public:
    // Calls the scene's force hooks, integrates every body of its physics set and copies the
    // poses of moving bodies into their entities' transforms. Nothing happens when dt is 0.
    void physicsStep(Scene& scene, float dt);
};

} // namespace Vantor
