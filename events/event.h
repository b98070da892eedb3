#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Vantor {

class IEvent {
public:
    virtual ~IEvent() = default;
    virtual uint32_t type() const = 0;
    virtual float timeStamp() const = 0;
    virtual void reserved() = 0;
    // A heap copy with the same payload and time stamp 0.
    virtual std::unique_ptr<IEvent> clone() const = 0;
    virtual std::string name() const = 0;
};

class BaseEvent : public IEvent {
public:
    explicit BaseEvent(float timeStamp = 0.0f) : stamp(timeStamp) {}
    float timeStamp() const override { return stamp; }
    void reserved() override {}

protected:
    float stamp;
};

// Implements the per-class boilerplate of a concrete event: its type id, name and clone.
template <typename Derived, uint32_t TypeId> class EventOf : public BaseEvent {
public:
    static constexpr uint32_t typeId = TypeId;
    uint32_t type() const override { return TypeId; }
    std::unique_ptr<IEvent> clone() const override {
        auto copy = std::make_unique<Derived>(static_cast<const Derived&>(*this));
        copy->stamp = 0.0f;
        return copy;
    }
};

class ClientAreaResizeEvent : public EventOf<ClientAreaResizeEvent, 0xB1D261FE> {
public:
    ClientAreaResizeEvent(uint32_t width, uint32_t height) : width(width), height(height) {}
    std::string name() const override { return "ClientAreaResizeEvent"; }
    uint32_t width;
    uint32_t height;
};

class ComponentsChangedEvent : public EventOf<ComponentsChangedEvent, 0xBF477AA5> {
public:
    ComponentsChangedEvent(uint32_t entity, uint64_t componentMask)
        : entity(entity), componentMask(componentMask) {}
    std::string name() const override { return "ComponentsChangedEvent"; }
    uint32_t entity;
    uint64_t componentMask;
};

// `component` points at a component record, whose first member is its type bit.
class ComponentRemovedEvent : public EventOf<ComponentRemovedEvent, 0x3FA0396C> {
public:
    ComponentRemovedEvent(uint32_t entity, void* component)
        : entity(entity), component(component) {}
    std::string name() const override { return "ComponentRemovedEvent"; }
    uint64_t componentTypeBit() const { return *static_cast<const uint64_t*>(component); }
    uint32_t entity;
    void* component;
};

class EntityCreatedEvent : public EventOf<EntityCreatedEvent, 0xD160BD1A> {
public:
    explicit EntityCreatedEvent(uint32_t entity) : entity(entity) {}
    std::string name() const override { return "EntityCreatedEvent"; }
    uint32_t entity;
};

class EntityDestroyedEvent : public EventOf<EntityDestroyedEvent, 0x0B093DB4> {
public:
    explicit EntityDestroyedEvent(uint32_t entity) : entity(entity) {}
    std::string name() const override { return "EntityDestroyedEvent"; }
    uint32_t entity;
};

// The event as its concrete class, or null when its type id is another class's.
template <typename T> T* eventAs(IEvent* event) {
    return event && event->type() == T::typeId ? static_cast<T*>(event) : nullptr;
}

} // namespace Vantor
