/*
 * Maintains a list of entity records by listening for mask changes, so that code working on one
 * component type need not search all entities. Each event carries the entity's new mask, which is
 * compared with the current membership to add, drop or leave the entity.
 */
#pragma once

#include "entities/entity_manager.h"
#include "events/event_manager.h"

#include <algorithm>
#include <vector>

namespace Vantor {

// The entities that carry component T, in the order they gained it, kept up to date from the
// scene's ComponentsChangedEvent. The set never consumes the event.
template <typename T> class ComponentSet {
public:
    // The set starts empty: an entity that already carries T enters only at its next change event.
    ComponentSet(EntityManager* entityManager, EventManager* eventManager)
        : entityManager(entityManager), eventManager(eventManager) {
        listener.owner = this;
        listener.callback = [this](IEvent* event) { return onComponentsChanged(event); };
        eventManager->addListener(listener, ComponentsChangedEvent::typeId);
    }
    ~ComponentSet() { eventManager->removeListener(listener, ComponentsChangedEvent::typeId); }
    ComponentSet(const ComponentSet&) = delete;
    ComponentSet& operator=(const ComponentSet&) = delete;

    bool onComponentsChanged(IEvent* event) {
        const auto* changed = eventAs<ComponentsChangedEvent>(event);
        if (!changed)
            return false;
        const bool hasType = (changed->componentMask & T::bit) != 0;
        const auto found = std::find_if(members.begin(), members.end(), [&](EntityRecord* r) {
            return r->entity == changed->entity;
        });
        // Acting only when mask and membership disagree prevents duplicates when some other
        // component of a member changes.
        if (found != members.end() && !hasType)
            members.erase(found);
        else if (found == members.end() && hasType)
            members.push_back(&entityManager->record(changed->entity));
        return false;
    }

    // Pointers to records the entity manager owns. Attaching or removing a T can change this
    // vector, so do not do so while iterating over it.
    std::vector<EntityRecord*> members;

private:
    EntityManager* entityManager;
    EventManager* eventManager;
    EventListener listener;
};

} // namespace Vantor
