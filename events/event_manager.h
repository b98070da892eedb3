#pragma once

#include "events/event.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <vector>

namespace Vantor {

struct EventListener {
    const void* owner = nullptr;
    // Returns true when it consumed the event; later listeners then do not see it.
    std::function<bool(IEvent*)> callback;
};

// Delivers events synchronously to the listeners of their type, in registration order, and
// keeps two queues for a once-per-frame processing pass. Used by one thread at a time.
class EventManager {
public:
    EventManager() = default;
    ~EventManager();
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    // False when a listener with the same owner is registered for the type already.
    bool addListener(const EventListener& listener, uint32_t type);
    // Removes the first listener of the type with the listener's owner.
    bool removeListener(const EventListener& listener, uint32_t type);
    // Delivers the event (not taken over); true when a listener consumed it.
    bool triggerEvent(IEvent* event);
    // Takes ownership of the event; it is dispatched by the next processing pass.
    void queueEvent(std::unique_ptr<IEvent> event);
    bool processEvents();

    size_t listenerCount(uint32_t type) const;
    bool hasEntry(uint32_t type) const { return listeners.contains(type); }
    uint32_t activeQueueIndex() const { return activeQueue; }
    size_t queuedEventCount() const { return queues[0].size() + queues[1].size(); }

private:
    bool dispatch(IEvent* event);
    void flushDeleteQueue();

    std::map<uint32_t, std::vector<EventListener>> listeners;
    std::list<std::unique_ptr<IEvent>> queues[2];
    uint32_t activeQueue = 0;
    std::list<std::unique_ptr<IEvent>> deleteQueue;
    uint32_t deleteQueueLimit = std::numeric_limits<uint32_t>::max();
};

} // namespace Vantor
