#pragma once

// The OpenGL contexts behind one device. The thread that creates the device (the frame thread)
// uses the main context; any other thread that creates or releases objects gets a context of its
// own that shares objects with the main one, and waits for its commands to finish before the
// objects it made are handed over.

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Vantor::Platform::Gpu {

// Makes contexts of one share group current. Two kinds exist: a surfaceless display (tests,
// headless runs) and SDL's windows (the application).
class ContextProvider {
public:
    virtual ~ContextProvider() = default;

    virtual bool makeMainCurrent() = 0;
    // A context for a thread other than the owner's; null when none can be had.
    virtual void* acquireWorker() = 0;
    virtual void releaseWorker(void* worker) = 0;
    virtual bool makeWorkerCurrent(void* worker) = 0;
    // Leaves the calling thread without a current context.
    virtual void clearCurrent() = 0;

    // Presentation to an SDL window; only the window provider can.
    virtual bool presentsToWindows() const { return false; }
    // Makes the main context draw to `window` from now on (null: back to its own surface).
    virtual bool bindWindow(SDL_Window*) { return false; }
    virtual void swapWindow(SDL_Window*, int) {}
};

std::unique_ptr<ContextProvider> createSurfacelessProvider();
std::unique_ptr<ContextProvider> createWindowProvider();

class ShareGroup : public std::enable_shared_from_this<ShareGroup> {
public:
    // Creates the contexts: SDL's when `windowed`, surfaceless otherwise. Null on failure.
    static std::shared_ptr<ShareGroup> create(bool windowed);
    ~ShareGroup();
    ShareGroup(const ShareGroup&) = delete;
    ShareGroup& operator=(const ShareGroup&) = delete;

    // Makes one of this group's contexts current on the calling thread.
    bool bindThisThread();
    bool onOwnerThread() const { return std::this_thread::get_id() == owner; }
    // On a thread other than the owner's: waits until the commands issued so far have completed,
    // so that objects created here are complete when another context uses them.
    void finishWorkerCommands();

    ContextProvider& provider() { return *contexts; }
    uint64_t nextSerial() { return serials.fetch_add(1, std::memory_order_relaxed); }

    // Views announce their end so that the frame thread drops framebuffers built on them.
    void viewDestroyed(uint64_t serial);
    bool takeDestroyedViews(std::vector<uint64_t>& serialsOut);

    // The device of the group while it lives, guarded by deviceMutex.
    std::mutex deviceMutex;
    void* device = nullptr;

    float maxAnisotropy = 1.0f;
    bool hasPolygonOffsetClamp = false;

private:
    ShareGroup(std::unique_ptr<ContextProvider> provider, uint64_t id);
    void queryLimits();

    std::unique_ptr<ContextProvider> contexts;
    const uint64_t id;
    const std::thread::id owner;
    std::atomic<uint64_t> serials{1};
    std::mutex destroyedMutex;
    std::vector<uint64_t> destroyedViews;
    std::atomic<bool> anyDestroyed{false};
};

// Makes a context of the group current for the scope; a creation scope on a thread other than
// the owner's waits for its commands at the end.
class GlScope {
public:
    enum Kind { Use, Create };
    explicit GlScope(ShareGroup& group, Kind kind = Use);
    ~GlScope();
    GlScope(const GlScope&) = delete;
    GlScope& operator=(const GlScope&) = delete;
    bool ok() const { return bound; }

private:
    ShareGroup& group;
    Kind kind;
    bool bound;
};

// Sets the state every context of the engine shares: depth 0..1, upper-left origin, sRGB writes,
// and on a debug context the callback that reports the driver's errors.
void prepareContextState();

// Routes the current context's high-severity debug messages to the layer's diagnostics when they
// were asked for (requestGlDebugMessages).
void installGlDebugCallback();

} // namespace Vantor::Platform::Gpu
