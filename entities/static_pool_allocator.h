#pragma once

#include <cstddef>

namespace Vantor {

class IMemoryAllocator {
public:
    virtual ~IMemoryAllocator() = default;
    // An untyped pointer to a free record, or null when none is left.
    virtual void* allocate() = 0;
    // True when the pointer was a record in use; the record becomes free.
    virtual bool free(void* pointer) = 0;
};

template <typename T> class ITypedAllocator : public IMemoryAllocator {
public:
    T* allocateTyped() { return static_cast<T*>(allocate()); }
};

// A fixed pool of Count records held inside the object: no heap use after construction.
// Records are constructed with the pool and handed out as they are, never re-initialized.
template <typename T, size_t Count> class StaticPoolAllocator : public ITypedAllocator<T> {
public:
    static constexpr size_t capacity = Count;

    void* allocate() override {
        for (auto& slot : slots) {
            if (!slot.used) {
                slot.used = true;
                return &slot.value;
            }
        }
        return nullptr;
    }

    bool free(void* pointer) override {
        if (!pointer)
            return false;
        for (auto& slot : slots) {
            if (slot.used && &slot.value == pointer) {
                slot.used = false;
                return true;
            }
        }
        return false;
    }

    size_t usedCount() const {
        size_t count = 0;
        for (const auto& slot : slots)
            count += slot.used ? 1 : 0;
        return count;
    }

private:
    struct ComponentSlot {
        T value{};
        bool used = false;
    };
    ComponentSlot slots[Count];
};

} // namespace Vantor
