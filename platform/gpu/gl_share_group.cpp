#include "platform/gpu/gl_share_group.h"

#include "platform/gpu/diagnostics.h"

#define EGL_NO_X11
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace Vantor::Platform::Gpu {
namespace {

// OpenGL 4.5 core. Without the debug flag: with it, llvmpipe checks the interfaces between the
// stages of a program pipeline by the names of their variables, which separable programs from
// SPIR-V do not have, and crashes in glUseProgramStages. The driver's messages are reported
// without the flag once debug output is enabled (see installGlDebugCallback).
constexpr EGLint coreContextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                            4,
                                            EGL_CONTEXT_MINOR_VERSION,
                                            5,
                                            EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                            EGL_NONE};

// The surfaceless display stays initialised for the life of the process: several devices may
// come and go (tests), and terminating it would pull contexts from under the others.
EGLDisplay surfacelessDisplay() {
    static const EGLDisplay display = [] {
        if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
            return EGL_NO_DISPLAY;
        EGLDisplay candidate =
            eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (candidate == EGL_NO_DISPLAY || !eglInitialize(candidate, &major, &minor))
            return EGL_NO_DISPLAY;
        return candidate;
    }();
    return display;
}

class SurfacelessProvider final : public ContextProvider {
public:
    bool create() {
        display = surfacelessDisplay();
        if (display == EGL_NO_DISPLAY) {
            fail(DXGI_ERROR_UNSUPPORTED, "Device: no surfaceless EGL display");
            return false;
        }
        if (!eglBindAPI(EGL_OPENGL_API)) {
            fail(DXGI_ERROR_UNSUPPORTED, "Device: EGL offers no desktop OpenGL");
            return false;
        }
        main = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, coreContextAttributes);
        if (main == EGL_NO_CONTEXT) {
            fail(DXGI_ERROR_UNSUPPORTED, "Device: no OpenGL 4.5 core context (EGL error 0x",
                 std::hex, eglGetError(), ")");
            return false;
        }
        if (!makeMainCurrent()) {
            fail(DXGI_ERROR_UNSUPPORTED, "Device: the EGL context cannot be made current");
            return false;
        }
        return true;
    }

    ~SurfacelessProvider() override {
        if (display == EGL_NO_DISPLAY)
            return;
        if (eglGetCurrentContext() == main ||
            std::find(workers.begin(), workers.end(), eglGetCurrentContext()) != workers.end())
            clearCurrent();
        for (EGLContext worker : workers)
            eglDestroyContext(display, worker);
        if (main != EGL_NO_CONTEXT)
            eglDestroyContext(display, main);
    }

    bool makeMainCurrent() override { return makeCurrent(main); }

    void* acquireWorker() override {
        std::lock_guard lock(mutex);
        if (!idle.empty()) {
            EGLContext worker = idle.back();
            idle.pop_back();
            return worker;
        }
        eglBindAPI(EGL_OPENGL_API);
        EGLContext worker =
            eglCreateContext(display, EGL_NO_CONFIG_KHR, main, coreContextAttributes);
        if (worker == EGL_NO_CONTEXT)
            return nullptr;
        workers.push_back(worker);
        return worker;
    }

    void releaseWorker(void* worker) override {
        std::lock_guard lock(mutex);
        idle.push_back(static_cast<EGLContext>(worker));
    }

    bool makeWorkerCurrent(void* worker) override {
        return makeCurrent(static_cast<EGLContext>(worker));
    }

    void clearCurrent() override {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }

private:
    bool makeCurrent(EGLContext context) {
        // The rendering API is per thread; a new thread starts with OpenGL ES.
        return eglBindAPI(EGL_OPENGL_API) &&
               eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    }

    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext main = EGL_NO_CONTEXT;
    std::mutex mutex;
    std::vector<EGLContext> workers;
    std::vector<EGLContext> idle;
};

// The windowing system's driver is unloaded when SDL closes its display at the end of the run,
// taking with it the driver's globals, the only references to memory the driver keeps for the
// life of the process; leak checkers then report that memory. Holding a reference of our own
// keeps the driver mapped until the process ends.
void keepDriverLoaded() {
    static std::once_flag once;
    std::call_once(once, [] {
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void*) {
                const char* name = info->dlpi_name;
                if (name && std::strstr(name, "_dri.so"))
                    dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
                return 0;
            },
            nullptr);
    });
}

// SDL makes a context current only together with a window, and creates windows only on the
// thread that runs the video subsystem. Every context therefore gets a small hidden window of
// its own, made here on the owner's thread; the worker contexts are made up front.
class WindowProvider final : public ContextProvider {
public:
    static constexpr int workerCount = 4;

    bool create() {
        setContextAttributes();
        main = makeSlot();
        if (!main.context) {
            fail(DXGI_ERROR_UNSUPPORTED, "Device: no OpenGL 4.5 core context from SDL (",
                 SDL_GetError(), ")");
            return false;
        }
        keepDriverLoaded();
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
        for (int i = 0; i < workerCount; ++i) {
            Slot worker = makeSlot();
            SDL_GL_MakeCurrent(main.anchor, main.context);
            if (!worker.context)
                break;
            slots.push_back(worker);
            idle.push_back(slots.size() - 1);
        }
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        if (!makeMainCurrent()) {
            fail(DXGI_ERROR_UNSUPPORTED, "Device: the SDL context cannot be made current (",
                 SDL_GetError(), ")");
            return false;
        }
        return true;
    }

    ~WindowProvider() override {
        SDL_GL_MakeCurrent(nullptr, nullptr);
        for (Slot& slot : slots)
            destroySlot(slot);
        destroySlot(main);
    }

    bool makeMainCurrent() override {
        return SDL_GL_MakeCurrent(liveTarget() ? target : main.anchor, main.context) == 0;
    }

    void* acquireWorker() override {
        std::unique_lock lock(mutex);
        if (slots.empty())
            return nullptr;
        available.wait(lock, [this] { return !idle.empty(); });
        const size_t index = idle.back();
        idle.pop_back();
        return &slots[index];
    }

    void releaseWorker(void* worker) override {
        {
            std::lock_guard lock(mutex);
            idle.push_back(static_cast<size_t>(static_cast<Slot*>(worker) - slots.data()));
        }
        available.notify_one();
    }

    bool makeWorkerCurrent(void* worker) override {
        auto* slot = static_cast<Slot*>(worker);
        return SDL_GL_MakeCurrent(slot->anchor, slot->context) == 0;
    }

    void clearCurrent() override { SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr); }

    bool presentsToWindows() const override { return true; }

    bool bindWindow(SDL_Window* window) override {
        target = window;
        targetId = window ? SDL_GetWindowID(window) : 0;
        return makeMainCurrent();
    }

    void swapWindow(SDL_Window* window, int interval) override {
        if (interval != swapInterval) {
            SDL_GL_SetSwapInterval(interval);
            swapInterval = interval;
        }
        SDL_GL_SwapWindow(window);
        // Back onto the context's own hidden window: destroying the presentation window (a
        // close) would otherwise leave this thread without a current context, and the objects
        // released after it could not be deleted.
        SDL_GL_MakeCurrent(main.anchor, main.context);
    }

private:
    // The presentation window may be destroyed while objects still go (a close before the
    // shutdown): found by its id among the live windows, never through the stale pointer.
    bool liveTarget() const { return target && SDL_GetWindowFromID(targetId) == target; }

    struct Slot {
        SDL_Window* anchor = nullptr;
        SDL_GLContext context = nullptr;
    };

    static void setContextAttributes() {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0); // no debug flag: see coreContextAttributes
    }

    static Slot makeSlot() {
        Slot slot;
        slot.anchor = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!slot.anchor)
            return slot;
        slot.context = SDL_GL_CreateContext(slot.anchor);
        if (!slot.context) {
            SDL_DestroyWindow(slot.anchor);
            slot.anchor = nullptr;
        }
        return slot;
    }

    static void destroySlot(Slot& slot) {
        if (slot.context)
            SDL_GL_DeleteContext(slot.context);
        if (slot.anchor)
            SDL_DestroyWindow(slot.anchor);
        slot = {};
    }

    Slot main;
    SDL_Window* target = nullptr;
    uint32_t targetId = 0;
    int swapInterval = -1;
    std::mutex mutex;
    std::condition_variable available;
    std::vector<Slot> slots;
    std::vector<size_t> idle;
};

// Which group's context the calling thread has current, and the worker context it holds.
struct ThreadBinding {
    uint64_t groupId = 0;
    std::shared_ptr<ShareGroup> workerGroup;
    void* worker = nullptr;

    ~ThreadBinding() { releaseWorker(); }

    void releaseWorker() {
        if (!worker)
            return;
        workerGroup->provider().clearCurrent();
        workerGroup->provider().releaseWorker(worker);
        worker = nullptr;
        workerGroup.reset();
        groupId = 0;
    }
};

ThreadBinding& threadBinding() {
    thread_local ThreadBinding binding;
    return binding;
}

std::atomic<uint64_t> nextGroupId{1};

} // namespace

std::unique_ptr<ContextProvider> createSurfacelessProvider() {
    auto provider = std::make_unique<SurfacelessProvider>();
    if (!provider->create())
        return nullptr;
    return provider;
}

std::unique_ptr<ContextProvider> createWindowProvider() {
    auto provider = std::make_unique<WindowProvider>();
    if (!provider->create())
        return nullptr;
    return provider;
}

void prepareContextState() {
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glEnable(GL_FRAMEBUFFER_SRGB);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    installGlDebugCallback();
}

std::shared_ptr<ShareGroup> ShareGroup::create(bool windowed) {
    std::unique_ptr<ContextProvider> provider =
        windowed ? createWindowProvider() : createSurfacelessProvider();
    if (!provider)
        return nullptr;
    std::shared_ptr<ShareGroup> group(new ShareGroup(std::move(provider), nextGroupId++));
    threadBinding().releaseWorker();
    threadBinding().groupId = group->id;
    if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 45) {
        const int version = epoxy_gl_version();
        fail(DXGI_ERROR_UNSUPPORTED, "Device: OpenGL ", version / 10, ".", version % 10,
             epoxy_is_desktop_gl() ? "" : " ES", " (needs desktop OpenGL 4.5)");
        return nullptr;
    }
    if (!epoxy_has_gl_extension("GL_ARB_gl_spirv")) {
        fail(DXGI_ERROR_UNSUPPORTED, "Device: the driver lacks GL_ARB_gl_spirv");
        return nullptr;
    }
    prepareContextState();
    group->queryLimits();
    return group;
}

ShareGroup::ShareGroup(std::unique_ptr<ContextProvider> provider, uint64_t groupId)
    : contexts(std::move(provider)), id(groupId), owner(std::this_thread::get_id()) {}

ShareGroup::~ShareGroup() {
    ThreadBinding& binding = threadBinding();
    if (binding.groupId == id)
        binding.groupId = 0;
}

void ShareGroup::queryLimits() {
    if (epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic"))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &maxAnisotropy);
    hasPolygonOffsetClamp = epoxy_gl_version() >= 46 ||
                            epoxy_has_gl_extension("GL_ARB_polygon_offset_clamp") ||
                            epoxy_has_gl_extension("GL_EXT_polygon_offset_clamp");
}

bool ShareGroup::bindThisThread() {
    ThreadBinding& binding = threadBinding();
    if (binding.groupId == id)
        return true;
    binding.releaseWorker();
    if (onOwnerThread()) {
        if (!contexts->makeMainCurrent())
            return false;
        binding.groupId = id;
        return true;
    }
    void* worker = contexts->acquireWorker();
    if (!worker)
        return false;
    if (!contexts->makeWorkerCurrent(worker)) {
        contexts->releaseWorker(worker);
        return false;
    }
    prepareContextState();
    binding.worker = worker;
    binding.workerGroup = shared_from_this();
    binding.groupId = id;
    return true;
}

void ShareGroup::finishWorkerCommands() {
    if (onOwnerThread())
        return;
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (!fence) {
        glFinish();
        return;
    }
    constexpr GLuint64 oneSecond = 1'000'000'000;
    while (glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, oneSecond) == GL_TIMEOUT_EXPIRED) {
    }
    glDeleteSync(fence);
}

void ShareGroup::viewDestroyed(uint64_t serial) {
    std::lock_guard lock(destroyedMutex);
    destroyedViews.push_back(serial);
    anyDestroyed.store(true, std::memory_order_release);
}

bool ShareGroup::takeDestroyedViews(std::vector<uint64_t>& serialsOut) {
    if (!anyDestroyed.load(std::memory_order_acquire))
        return false;
    std::lock_guard lock(destroyedMutex);
    serialsOut.swap(destroyedViews);
    destroyedViews.clear();
    anyDestroyed.store(false, std::memory_order_release);
    return !serialsOut.empty();
}

GlScope::GlScope(ShareGroup& shareGroup, Kind scopeKind)
    : group(shareGroup), kind(scopeKind), bound(shareGroup.bindThisThread()) {}

GlScope::~GlScope() {
    if (bound && kind == Create)
        group.finishWorkerCommands();
}

} // namespace Vantor::Platform::Gpu
