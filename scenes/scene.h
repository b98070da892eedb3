#pragma once

#include "entities/component_set.h"
#include "entities/entity_manager.h"
#include "events/event_manager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Vantor {

class BaseCamera;
class ProbeSet;

// A force hook the physics step calls with the sub-step time before it moves the bodies.
struct PhysicsHook {
    void* target = nullptr;
    std::function<void(void* target, float dt)> handler;
};

// The number of times an edge length halves until it reaches 1: the index of the smallest mip.
uint32_t mipCountBelow(int32_t dimensions);

// What the frame loop updates and the render system draws: cameras, entities with components
// and the component sets the engine systems iterate. Concrete scenes add their content.
class Scene {
public:
    explicit Scene(int32_t environmentMapDimensions);
    virtual ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    virtual bool initialize() = 0;
    virtual void update(float dt) = 0;
    virtual bool teardown() = 0;
    virtual void onResize(uint32_t width, uint32_t height);
    // Waits for what the scene loads on threads of its own, so that it lands on a known frame.
    virtual void waitForBackgroundLoads() {}
    // Loading work that must run on the frame thread (GPU work on its context), in shares that
    // keep the loading screen drawing: runs the next share and returns true once none is left.
    virtual bool continueFrameThreadLoad() { return true; }
    // How much of that work is done, 0 to 1, for the loading screen.
    virtual float frameThreadLoadProgress() const { return 1.0f; }

    std::vector<BaseCamera*> cameras;
    EventManager eventManager;
    EntityManager entityManager;
    ComponentSet<AnimationComponent> animationSet;
    ComponentSet<RenderComponent> renderSet;
    ComponentSet<LightComponent> lightSet;
    ComponentSet<PhysicsComponent> physicsSet;
    std::vector<PhysicsHook> physicsHooks;
    int32_t environmentMapDimensions;
    uint32_t probeCount = 0;
    uint32_t environmentMapMaxMip;
    // The environment probes, when the scene has any (the renderer's type: shared so that the
    // scene layer needs only its name).
    std::shared_ptr<ProbeSet> probes;
};

} // namespace Vantor
