/*
 * Runs one sub-step in a fixed order: the hooks go first, so what they change on a body counts in
 * the integration right after.
 */
#include "scenes/physics_system.h"

#include "scenes/scene.h"

namespace Vantor {

void PhysicsSystem::physicsStep(Scene& scene, float dt) {
    if (dt == 0.0f)
        return;
    for (PhysicsHook& hook : scene.physicsHooks)
        hook.handler(hook.target, dt);
    for (EntityRecord* record : scene.physicsSet.members) {
        RigidBody& body = componentOf<PhysicsComponent>(*record)->body;
        body.integrate(dt);
        // Immovable and sleeping bodies leave their entity's transform as it stands.
        if (body.inverseMass == 0.0f || !body.isAwake)
            continue;
        if (auto* transform = componentOf<TransformComponent>(*record))
            transform->world = body.transform;
    }
}

} // namespace Vantor
