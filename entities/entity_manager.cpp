/*
 * Keeps entity records in step with the events that describe them. A record is updated before its
 * change is announced, so listeners that look it up see the new state. Removal events carry the
 * component pointer, by which its pool can take it back.
 */
#include "entities/entity_manager.h"

#include "events/event_manager.h"

namespace Vantor {

EntityId EntityManager::createEntity() {
    // Ids start at 1 and continue after destroyAllEntities, so an old id does not come to name a
    // newer entity.
    const EntityId id = ++lastEntityId;
    EntityRecord& created = entities[id];
    created.entity = id;
    EntityCreatedEvent event(id);
    eventManager->triggerEvent(&event);
    return id;
}

void EntityManager::attachComponent(EntityId entity, void* component) {
    if (!component)
        return;
    // The type is lost with the untyped pointer, so it is read from the record's first eight
    // bytes.
    const uint64_t typeBit = *static_cast<const uint64_t*>(component);
    // Announces the old component's removal before its entry is overwritten. A replacement
    // therefore sends two change events, first without the bit and then with it, which moves the
    // entity to the end of a ComponentSet.
    removeComponent(entity, typeBit);
    EntityRecord& target = entities.at(entity);
    target.components[typeBit] = component;
    target.componentMask |= typeBit;
    ComponentsChangedEvent changed(entity, target.componentMask);
    eventManager->triggerEvent(&changed);
}

void EntityManager::removeComponent(EntityId entity, uint64_t typeBit) {
    EntityRecord& target = entities.at(entity);
    if (!(target.componentMask & typeBit))
        return;
    void* component = target.components.at(typeBit);
    target.components.erase(typeBit);
    // Removing a light (4) from a mask of 5 leaves 1, the transform.
    target.componentMask &= ~typeBit;
    ComponentRemovedEvent removed(entity, component);
    eventManager->triggerEvent(&removed);
    ComponentsChangedEvent changed(entity, target.componentMask);
    eventManager->triggerEvent(&changed);
}

void EntityManager::destroyAllEntities() {
    for (auto& [id, target] : entities) {
        for (auto it = target.components.begin(); it != target.components.end();) {
            void* component = it->second;
            target.componentMask &= ~it->first;
            // Erasing invalidates the iterator, so the pointer and key are read first. Listeners
            // must not create entities during this walk, since an insertion can rehash the outer
            // map.
            it = target.components.erase(it);
            ComponentRemovedEvent removed(id, component);
            eventManager->triggerEvent(&removed);
        }
        ComponentsChangedEvent changed(id, 0);
        eventManager->triggerEvent(&changed);
        EntityDestroyedEvent destroyed(id);
        eventManager->triggerEvent(&destroyed);
    }
    // Cleared only after the loop, because a ComponentSet reads its members' records while
    // handling the zero mask.
    entities.clear();
}

void* EntityManager::component(EntityId entity, uint64_t typeBit) {
    const EntityRecord& target = entities.at(entity);
    const auto found = target.components.find(typeBit);
    return found == target.components.end() ? nullptr : found->second;
}

} // namespace Vantor
