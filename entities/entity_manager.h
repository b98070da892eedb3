#pragma once

#include "entities/components.h"

#include <unordered_map>

namespace Vantor {

class EventManager;

// One entity: its component mask and its components by type bit. The pools own the components.
struct EntityRecord {
    ComponentMask componentMask = 0;
    EntityId entity = 0;
    std::unordered_map<uint64_t, void*> components;
};

// The entities of one scene. Every change is announced on the scene's event manager.
class EntityManager {
public:
    explicit EntityManager(EventManager* eventManager) : eventManager(eventManager) {}
    // Destroys every entity that is left, announcing it on the event manager.
    ~EntityManager() { destroyAllEntities(); }
    EntityManager(const EntityManager&) = delete;
    EntityManager& operator=(const EntityManager&) = delete;

    EntityId createEntity();
    // Replaces a component of the same type; a null component is ignored.
    template <typename T> void attachComponent(EntityId entity, T* component) {
        attachComponent(entity, static_cast<void*>(component));
    }
    void attachComponent(EntityId entity, void* component);
    void removeComponent(EntityId entity, uint64_t typeBit);
    void destroyAllEntities();

    // Throws std::out_of_range for an id without a record.
    EntityRecord& record(EntityId entity) { return entities.at(entity); }
    // Null when the entity lacks the component.
    void* component(EntityId entity, uint64_t typeBit);
    template <typename T> T* component(EntityId entity) {
        return static_cast<T*>(component(entity, T::bit));
    }

    EntityId lastId() const { return lastEntityId; }
    size_t entityCount() const { return entities.size(); }

private:
    EventManager* eventManager;
    // Node-based: records keep their address for their whole life.
    std::unordered_map<EntityId, EntityRecord> entities;
    EntityId lastEntityId = 0;
};

// A component of a record, or null.
template <typename T> T* componentOf(const EntityRecord& record) {
    const auto found = record.components.find(T::bit);
    return found == record.components.end() ? nullptr : static_cast<T*>(found->second);
}

} // namespace Vantor
