#pragma once

// Result codes and reference counting in the shape of the graphics interfaces the engine was
// designed against: every object starts with one reference held by its creator, and `Release`
// destroys it when the last reference goes.

#include <atomic>
#include <cstdint>
#include <utility>

using HRESULT = int32_t;
using UINT = uint32_t;
using INT = int32_t;
using BOOL = int32_t;
using FLOAT = float;
using ULONG = uint32_t;
using UINT8 = uint8_t;
using SIZE_T = size_t;
using LPCSTR = const char*;

// Macros as on the original platform, guarded because other C libraries define them too.
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DXGI_ERROR_INVALID_CALL = static_cast<HRESULT>(0x887A0001u);
inline constexpr HRESULT DXGI_ERROR_NOT_FOUND = static_cast<HRESULT>(0x887A0002u);
inline constexpr HRESULT DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004u);
inline constexpr HRESULT DXGI_ERROR_NOT_CURRENTLY_AVAILABLE = static_cast<HRESULT>(0x887A0022u);

inline constexpr bool FAILED(HRESULT result) {
    return result < 0;
}
inline constexpr bool SUCCEEDED(HRESULT result) {
    return result >= 0;
}

// Base of every reference-counted graphics object. The count is atomic: objects are created and
// released on the scene-loading threads as well as on the frame thread.
class IUnknown {
public:
    IUnknown(const IUnknown&) = delete;
    IUnknown& operator=(const IUnknown&) = delete;

    virtual ULONG AddRef() { return references.fetch_add(1, std::memory_order_relaxed) + 1; }
    virtual ULONG Release() {
        const ULONG remaining = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (remaining == 0)
            delete this;
        return remaining;
    }
    // The current number of references, for checks such as "is the back buffer still in use".
    ULONG referenceCount() const { return references.load(std::memory_order_acquire); }

protected:
    IUnknown() = default;
    virtual ~IUnknown() = default;

private:
    std::atomic<ULONG> references{1};
};

// An owning reference: releases what it holds when it goes.
template <class T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes over a reference the caller already owns.
    static ComPtr attach(T* object) {
        ComPtr result;
        result.object = object;
        return result;
    }
    // Adds a reference of its own.
    static ComPtr share(T* object) {
        if (object)
            object->AddRef();
        return attach(object);
    }
    ComPtr(const ComPtr& other) : object(other.object) {
        if (object)
            object->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(object, other.object);
        return *this;
    }
    ~ComPtr() { reset(); }

    void reset() {
        if (T* old = std::exchange(object, nullptr))
            old->Release();
    }
    // Gives up the reference without releasing it.
    T* detach() { return std::exchange(object, nullptr); }
    // Releases the current object and returns the slot for a creation call to fill.
    T** put() {
        reset();
        return &object;
    }

    T* get() const { return object; }
    T* operator->() const { return object; }
    T& operator*() const { return *object; }
    explicit operator bool() const { return object != nullptr; }
    bool operator==(const ComPtr& other) const { return object == other.object; }
    bool operator==(const T* other) const { return object == other; }

private:
    T* object = nullptr;
};
