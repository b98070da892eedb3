/*
 * Ties the lifetime of pooled components to the entities that hold them. A factory hands out a
 * record, the caller attaches it to an entity, and the removal event later brings the pointer back
 * to the factory, which frees the slot. The derived factories add create methods that fill the
 * record in.
 */
#pragma once

#include "entities/components.h"
#include "entities/static_pool_allocator.h"
#include "events/event_manager.h"

namespace Vantor {

// The records lie inside the factory object itself, so raising this number enlarges each factory
// that uses the default.
inline constexpr size_t componentPoolSize = 500;

// The transform T * Rx(a) * Ry(b) * Rz(c) * S: scale first, then rotation, then translation.
Matrix3x4 composeTransform(float3 position, float3 rotation, float3 scale);

// Hands out components of one type from a fixed pool and frees each when it is removed from
// its entity (the scene's ComponentRemovedEvent).
template <typename T, size_t Count = componentPoolSize> class ComponentFactory {
public:
    // The event manager keeps a callback that captures this object's address, which is why
    // factories cannot be copied. The manager must outlive the factory, whose destructor
    // unregisters the listener.
    explicit ComponentFactory(EventManager* eventManager) : eventManager(eventManager) {
        listener.owner = this;
        listener.callback = [this](IEvent* event) { return onComponentRemoved(event); };
        eventManager->addListener(listener, ComponentRemovedEvent::typeId);
    }
    ~ComponentFactory() { eventManager->removeListener(listener, ComponentRemovedEvent::typeId); }
    ComponentFactory(const ComponentFactory&) = delete;
    ComponentFactory& operator=(const ComponentFactory&) = delete;

    // Null once all Count records are in use. A reused record still holds its old field values.
    T* allocate() { return pool.allocateTyped(); }
    StaticPoolAllocator<T, Count>& allocator() { return pool; }

    // Returns true only when the component was a record in use in this pool. A component of type T
    // from elsewhere gives false and stays untouched.
    bool onComponentRemoved(IEvent* event) {
        const auto* removed = eventAs<ComponentRemovedEvent>(event);
        // The type test comes first, so removals of other types do not cost a search through the
        // pool.
        if (!removed || removed->componentTypeBit() != T::bit)
            return false;
        return pool.free(removed->component);
    }

private:
    // The records are destroyed with the factory, so no entity may still hold one by then.
    StaticPoolAllocator<T, Count> pool;
    EventManager* eventManager;
    EventListener listener;
};

class TransformFactory : public ComponentFactory<TransformComponent> {
public:
    using ComponentFactory::ComponentFactory;
    TransformComponent* create();
    TransformComponent* create(float3 position);
    TransformComponent* create(float3 position, float3 rotation);
    TransformComponent* create(float3 position, float3 rotation, float3 scale);
    TransformComponent* create(const RigidBody& body);
};

class RenderFactory : public ComponentFactory<RenderComponent> {
public:
    using ComponentFactory::ComponentFactory;
    RenderComponent* create(IRenderable* renderable, uint32_t passMask = PassMask::localProbes);
};

class BoundingFactory : public ComponentFactory<BoundingComponent> {
public:
    using ComponentFactory::ComponentFactory;
    BoundingComponent* create(const BoundingComponent& bounds);
};

class PhysicsFactory : public ComponentFactory<PhysicsComponent> {
public:
    using ComponentFactory::ComponentFactory;
    PhysicsComponent* create(float3 position);
};

class LightFactory : public ComponentFactory<LightComponent> {
public:
    using ComponentFactory::ComponentFactory;
    LightComponent* create(const LightComponent& light, float shadowParam0, float shadowParam1);
    LightComponent* create(const LightComponent& light);
};

using AnimationFactory = ComponentFactory<AnimationComponent>;

} // namespace Vantor
