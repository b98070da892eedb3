/*
 * Routes events to the callbacks registered for their type, at once through triggerEvent or later
 * through queueEvent and processEvents. Two queues alternate: a pass drains one while events
 * queued by listeners land in the other and wait for the next pass. Dispatched events move to a
 * delete queue, which keeps them alive after delivery until it is flushed.
 */
#include "events/event_manager.h"

#include <algorithm>

namespace Vantor {

EventManager::~EventManager() {
    // Events still queued here are destroyed without being dispatched.
    for (auto& queue : queues)
        deleteQueue.splice(deleteQueue.end(), queue);
    flushDeleteQueue();
}

bool EventManager::addListener(const EventListener& listener, uint32_t type) {
    auto& list = listeners[type];
    const bool registered = std::any_of(list.begin(), list.end(), [&](const EventListener& l) {
        return l.owner == listener.owner;
    });
    if (registered)
        return false;
    list.push_back(listener);
    return true;
}

bool EventManager::removeListener(const EventListener& listener, uint32_t type) {
    auto& list = listeners[type];
    const auto found = std::find_if(list.begin(), list.end(), [&](const EventListener& l) {
        return l.owner == listener.owner;
    });
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}

bool EventManager::triggerEvent(IEvent* event) {
    return dispatch(event);
}

void EventManager::queueEvent(std::unique_ptr<IEvent> event) {
    queues[activeQueue].push_back(std::move(event));
}

bool EventManager::dispatch(IEvent* event) {
    // The lookup inserts an empty list for a new type, so hasEntry is true for it from then on.
    auto& list = listeners[event->type()];
    // The number of listeners called is fixed when the dispatch starts.
    const size_t count = list.size();
    for (size_t i = 0; i < count && i < list.size(); ++i) {
        if (list[i].callback(event))
            return true;
    }
    return false;
}

bool EventManager::processEvents() {
    const uint32_t processed = activeQueue;
    // Switching before the first dispatch separates the passes: with queue 0 active, this pass
    // drains queue 0 and listeners queue into 1.
    activeQueue = 1 - activeQueue;
    queues[activeQueue].clear();

    auto& queue = queues[processed];
    while (!queue.empty()) {
        dispatch(queue.front().get());
        deleteQueue.splice(deleteQueue.end(), queue, queue.begin());
        if (deleteQueue.size() > deleteQueueLimit)
            flushDeleteQueue();
    }
    return true;
}

void EventManager::flushDeleteQueue() {
    deleteQueue.clear();
}

size_t EventManager::listenerCount(uint32_t type) const {
    const auto found = listeners.find(type);
    return found == listeners.end() ? 0 : found->second.size();
}

} // namespace Vantor
