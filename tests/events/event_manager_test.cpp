/*
 * Checks how events are identified and copied, and how the event manager delivers them, either at
 * once through triggerEvent or later through a queue that processEvents drains. Listeners answer
 * each delivery with a verdict: true consumes the event and stops it, false lets it reach the next
 * listener. Registrations are told apart by owner address and event type. The queue tests count
 * deliveries and destructions separately, because an event may be deleted without ever being
 * dispatched.
 */
#include "events/event_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Vantor;

namespace {

// Records every delivery, and answers with a fixed verdict.
struct Recorder {
    // Borrowed and shared between recorders, so one vector shows the order of calls across them.
    std::vector<std::string>* calls;
    std::string name;
    bool consume;

    // The callback captures this, so the recorder must stay in place while registered. Each call
    // builds a new callback with the same owner, and that is enough for the manager to recognise a
    // duplicate or find the one to remove.
    EventListener listener() {
        return {this, [this](IEvent* event) {
                    calls->push_back(name + ":" + event->name());
                    return consume;
                }};
    }
};

// An event that counts its destruction, to prove queued events are deleted exactly once.
struct CountedEvent : EventOf<CountedEvent, 0x12345678> {
    // Copies share the counter, so destroying a clone counts too.
    explicit CountedEvent(int* deletions) : deletions(deletions) {}
    CountedEvent(const CountedEvent&) = default;
    ~CountedEvent() override { ++*deletions; }
    std::string name() const override { return "CountedEvent"; }
    int* deletions;
};

} // namespace

TEST(Events, TypeIdsNamesAndClonesAreFixedPerClass) {
    ComponentsChangedEvent changed(7, 0x12);
    auto copy = changed.clone();
    EXPECT_EQ(copy->type(), 0xBF477AA5u);
    EXPECT_EQ(copy->name(), "ComponentsChangedEvent");
    EXPECT_EQ(copy->timeStamp(), 0.0f);
    EXPECT_EQ(static_cast<ComponentsChangedEvent&>(*copy).componentMask, 0x12u);

    EXPECT_EQ(ClientAreaResizeEvent(1, 2).type(), 0xB1D261FEu);
    EXPECT_EQ(ComponentRemovedEvent(1, nullptr).type(), 0x3FA0396Cu);
    EXPECT_EQ(EntityCreatedEvent(1).type(), 0xD160BD1Au);
    EXPECT_EQ(EntityDestroyedEvent(1).type(), 0x0B093DB4u);
    // The type is checked before the cast, so a mismatch gives null.
    EXPECT_EQ(eventAs<EntityCreatedEvent>(&changed), nullptr);
}

TEST(EventManager, DeliversInRegistrationOrderUntilConsumed) {
    EventManager manager;
    std::vector<std::string> calls;
    Recorder first{&calls, "first", false}, second{&calls, "second", true},
        third{&calls, "third", false};
    for (Recorder* r : {&first, &second, &third})
        ASSERT_TRUE(manager.addListener(r->listener(), EntityCreatedEvent::typeId));

    EntityCreatedEvent event(1);
    // The second recorder consumes the event, so the third is missing from the calls.
    EXPECT_TRUE(manager.triggerEvent(&event));
    EXPECT_EQ(calls,
              (std::vector<std::string>{"first:EntityCreatedEvent", "second:EntityCreatedEvent"}));
}

TEST(EventManager, OneRegistrationPerOwnerAndTypeAndRemovalByOwner) {
    EventManager manager;
    std::vector<std::string> calls;
    Recorder recorder{&calls, "r", false};
    EXPECT_TRUE(manager.addListener(recorder.listener(), EntityCreatedEvent::typeId));
    EXPECT_FALSE(manager.addListener(recorder.listener(), EntityCreatedEvent::typeId));
    EXPECT_TRUE(manager.addListener(recorder.listener(), EntityDestroyedEvent::typeId));

    EntityCreatedEvent event(1);
    EXPECT_FALSE(manager.triggerEvent(&event));
    // One call, not two: the refused duplicate left nothing behind.
    EXPECT_EQ(calls.size(), 1u);

    EXPECT_TRUE(manager.removeListener(recorder.listener(), EntityCreatedEvent::typeId));
    EXPECT_FALSE(manager.removeListener(recorder.listener(), EntityCreatedEvent::typeId));
    manager.triggerEvent(&event);
    EXPECT_EQ(calls.size(), 1u);
    // Removal covers one type only; the same owner stays registered for the other.
    EXPECT_EQ(manager.listenerCount(EntityDestroyedEvent::typeId), 1u);
}

TEST(EventManager, TriggerWithoutListenersLeavesAnEmptyEntry) {
    EventManager manager;
    EntityDestroyedEvent event(3);
    EXPECT_FALSE(manager.hasEntry(EntityDestroyedEvent::typeId));
    EXPECT_FALSE(manager.triggerEvent(&event));
    EXPECT_TRUE(manager.hasEntry(EntityDestroyedEvent::typeId));
    EXPECT_EQ(manager.listenerCount(EntityDestroyedEvent::typeId), 0u);
}

TEST(EventManager, ProcessingPassDispatchesQueuedEventsOnceAndDeletesThemOnce) {
    int deletions = 0;
    int deliveries = 0;
    {
        // The inner scope destroys the manager before the final counts are read.
        EventManager manager;
        int owner = 0;
        manager.addListener({&owner,
                             [&](IEvent*) {
                                 ++deliveries;
                                 return false;
                             }},
                            CountedEvent::typeId);
        // A pass over an empty queue still succeeds and leaves queue 1 active.
        EXPECT_TRUE(manager.processEvents());
        EXPECT_EQ(manager.activeQueueIndex(), 1u);

        // Ownership moves to the manager, which must delete the event whether or not it is
        // dispatched.
        manager.queueEvent(std::make_unique<CountedEvent>(&deletions));
        manager.queueEvent(std::make_unique<CountedEvent>(&deletions));
        manager.processEvents();
        EXPECT_EQ(deliveries, 2);
        // The events were used up by the previous pass, so the count stays at 2.
        manager.processEvents();
        EXPECT_EQ(deliveries, 2);

        // Still queued at destruction: deleted by the manager, never dispatched.
        manager.queueEvent(std::make_unique<CountedEvent>(&deletions));
    }
    EXPECT_EQ(deliveries, 2);
    // Two dispatched events plus the one left in the queue.
    EXPECT_EQ(deletions, 3);
}

TEST(EventManager, EmptyCallbackIsAProgrammingError) {
    EventManager manager;
    int owner = 0;
    // Registration accepts the empty callback; the error appears only when an event reaches it and
    // std::function throws.
    manager.addListener({&owner, {}}, EntityCreatedEvent::typeId);
    EntityCreatedEvent event(1);
    EXPECT_THROW(manager.triggerEvent(&event), std::bad_function_call);
}
