// The factory, the adapter and its outputs, and the swap chain. The back buffer is an offscreen
// sRGB texture; presenting copies it to the SDL window (nothing to do without one).

#include "platform/gpu/diagnostics.h"
#include "platform/gpu/gl_immediate_context.h"
#include "platform/gpu/gl_objects.h"
#include "platform/window/window.h"

#include <algorithm>

namespace Vantor::Platform::Gpu {
namespace {

// The value has its top bit set, which is why it needs a cast to fit the signed HRESULT and why
// FAILED() counts it as an error.
constexpr HRESULT DXGI_ERROR_MORE_DATA = static_cast<HRESULT>(0x887A0003u);

// Without a display the one output reports the screen size the settings fall back to.
constexpr UINT headlessWidth = 800;
constexpr UINT headlessHeight = 600;
constexpr UINT headlessRefresh = 60;

// SDL_WasInit returns a mask of the subsystems that are running, so the result is masked again and
// compared. Factory::EnumAdapters asks this to choose between real displays and the single
// surfaceless output.
bool sdlVideoRunning() {
    return (SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO) != 0;
}

// The one list of formats a back buffer may have. Mode listing, swap chain creation and
// ResizeBuffers all consult it, so a format added here is accepted by all three at once and must
// be one the texture creation and the copy to the window can handle.
bool presentable(DXGI_FORMAT format) {
    switch (format) {
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
    case DXGI_FORMAT_R10G10B10A2_UNORM:
        return true;
    default:
        return false;
    }
}

// Describes one display. The index given at construction picks the source: 0 and up queries SDL on
// each call, while a negative index answers from the headless constants and never touches SDL's
// display functions.
class Output final : public IDXGIOutput {
public:
    explicit Output(int display) : display(display) {}

    HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) override {
        if (!desc)
            return fail(E_INVALIDARG, "Output::GetDesc: no description to fill");
        *desc = {};
        // Starts as the headless rectangle, which stays in force when display is negative.
        SDL_Rect bounds{0, 0, int(headlessWidth), int(headlessHeight)};
        if (display >= 0) {
            SDL_GetDisplayBounds(display, &bounds);
            const char* name = SDL_GetDisplayName(display);
            desc->DeviceName = name ? name : "";
        } else {
            desc->DeviceName = "surfaceless";
        }
        // The description wants edges rather than a size, so the right and bottom are offsets plus
        // extents: a 1280 wide display placed at x 1920 reports left 1920 and right 3200.
        desc->DesktopLeft = bounds.x;
        desc->DesktopTop = bounds.y;
        desc->DesktopRight = bounds.x + bounds.w;
        desc->DesktopBottom = bounds.y + bounds.h;
        desc->AttachedToDesktop = TRUE;
        return S_OK;
    }

    // Meant to be called twice: first with null modes to learn the count, then with an array of
    // that size. On the second call *count is both the capacity going in and the number written
    // coming out. A format that cannot be presented gives zero modes and S_OK, not an error.
    HRESULT GetDisplayModeList(DXGI_FORMAT format, UINT, UINT* count,
                               DXGI_MODE_DESC* modes) override {
        if (!count)
            return fail(E_INVALIDARG, "Output::GetDisplayModeList: no count");
        const std::vector<DXGI_MODE_DESC> available = listModes(format);
        if (!modes) {
            *count = static_cast<UINT>(available.size());
            return S_OK;
        }
        // Never writes past the caller's array. With 12 modes available and *count at 5, five are
        // copied, *count stays 5 and the call returns DXGI_ERROR_MORE_DATA; with *count at 20,
        // twelve are copied and *count becomes 12.
        const UINT written = std::min(*count, static_cast<UINT>(available.size()));
        std::copy_n(available.begin(), written, modes);
        *count = written;
        if (written < available.size())
            return fail(DXGI_ERROR_MORE_DATA, "Output::GetDisplayModeList: room for ", written,
                        " of ", available.size(), " modes");
        return S_OK;
    }

private:
    std::vector<DXGI_MODE_DESC> listModes(DXGI_FORMAT format) const {
        std::vector<DXGI_MODE_DESC> list;
        if (!presentable(format))
            return list;
        // Builds an entry in the requested format, whatever pixel format SDL reports for the mode.
        // The refresh rate is a fraction, so 60 Hz is stored as 60/1.
        const auto mode = [format](UINT width, UINT height, UINT refresh) {
            DXGI_MODE_DESC desc;
            desc.Width = width;
            desc.Height = height;
            desc.RefreshRate = {refresh, 1};
            desc.Format = format;
            return desc;
        };
        if (display < 0) {
            list.push_back(mode(headlessWidth, headlessHeight, headlessRefresh));
            return list;
        }
        // SDL lists the largest mode first; the list here runs smallest first.
        for (int i = SDL_GetNumDisplayModes(display) - 1; i >= 0; --i) {
            SDL_DisplayMode sdlMode;
            // A mode SDL cannot describe is left out, so the list may be shorter than SDL's own
            // count. If SDL fails to count the modes, its negative result keeps the loop from
            // running and the list is empty.
            if (SDL_GetDisplayMode(display, i, &sdlMode) == 0)
                list.push_back(mode(UINT(sdlMode.w), UINT(sdlMode.h), UINT(sdlMode.refresh_rate)));
        }
        return list;
    }

    int display; // SDL display index, or -1 for the surfaceless output
};

// Whether SDL video was running is fixed when the adapter is created, but the number of displays
// is asked for on each EnumOutputs call.
class Adapter final : public IDXGIAdapter {
public:
    explicit Adapter(bool windowed) : windowed(windowed) {}

    HRESULT EnumOutputs(UINT index, IDXGIOutput** output) override {
        if (!output)
            return fail(E_INVALIDARG, "Adapter::EnumOutputs: no output pointer");
        // SDL reports failure as a negative number. Without the clamp to 0, the conversion to UINT
        // would turn -1 into a huge count and let nearly any index through.
        const UINT outputs =
            windowed ? static_cast<UINT>(std::max(0, SDL_GetNumVideoDisplays())) : 1u;
        if (index >= outputs)
            return DXGI_ERROR_NOT_FOUND; // the end of the enumeration, not a fault to explain
        *output = new Output(windowed ? static_cast<int>(index) : -1);
        return S_OK;
    }

    HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) override {
        if (!desc)
            return fail(E_INVALIDARG, "Adapter::GetDesc: no description to fill");
        *desc = {};
        desc->Description = windowed ? "OpenGL 4.5 (SDL window)" : "OpenGL 4.5 (surfaceless)";
        return S_OK;
    }

private:
    bool windowed;
};

// Holds a reference to the device, a private copy of the description and one back buffer, whatever
// BufferCount says. The SDL window is a borrowed pointer and must outlive this object. The
// constructor makes no texture: createBackBuffer has to follow, as CreateSwapChain does, so that a
// failure can be returned as an HRESULT.
class SwapChain final : public IDXGISwapChain {
public:
    SwapChain(Device& device, const DXGI_SWAP_CHAIN_DESC& desc)
        : device(ComPtr<Device>::share(&device)), desc(desc),
          sdlWindow(desc.OutputWindow->sdlWindow()) {}

    ~SwapChain() override {
        if (sdlWindow && fullscreen)
            SDL_SetWindowFullscreen(sdlWindow, 0);
    }

    // Creates the texture from the size and format in desc, so callers must settle both first;
    // zero sizes are already resolved by then. backBuffer is assigned only on success.
    HRESULT createBackBuffer() {
        D3D11_TEXTURE2D_DESC texture;
        texture.Width = desc.BufferDesc.Width;
        texture.Height = desc.BufferDesc.Height;
        texture.MipLevels = 1;
        texture.ArraySize = 1;
        texture.Format = desc.BufferDesc.Format;
        texture.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        ComPtr<ID3D11Texture2D> created;
        const HRESULT result = device->CreateTexture2D(&texture, nullptr, created.put());
        if (FAILED(result))
            return result;
        // The cast relies on this backend's device creating Texture2D objects. Moving the pointer
        // with detach and attach leaves the count at one, which ResizeBuffers depends on when it
        // looks for outside references.
        backBuffer = ComPtr<Texture2D>::attach(static_cast<Texture2D*>(created.detach()));
        return S_OK;
    }

    HRESULT GetBuffer(UINT buffer, ID3D11Texture2D** texture) override {
        if (!texture)
            return fail(DXGI_ERROR_INVALID_CALL, "SwapChain::GetBuffer: no texture pointer");
        if (buffer != 0)
            return fail(DXGI_ERROR_INVALID_CALL, "SwapChain::GetBuffer: Buffer ", buffer,
                        " (only buffer 0 can be reached)");
        // The temporary ComPtr below adds a reference and detach hands it to the caller, who must
        // release it before ResizeBuffers can succeed.
        if (!backBuffer)
            return fail(DXGI_ERROR_INVALID_CALL, "SwapChain::GetBuffer: no back buffer");
        *texture = ComPtr<Texture2D>(backBuffer).detach();
        return S_OK;
    }

    // All checks come before any change, so a refused call leaves the swap chain as it was. A
    // count of 0 or an unknown format keeps the current value, and a zero width or height is taken
    // from the window's client area.
    HRESULT ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format,
                          UINT flags) override {
        // Views and references of the old buffers must all be gone first.
        if (backBuffer && backBuffer->referenceCount() > 1)
            return fail(DXGI_ERROR_INVALID_CALL,
                        "SwapChain::ResizeBuffers: the back buffer is still in use (references "
                        "beyond the swap chain's: ",
                        backBuffer->referenceCount() - 1, ")");
        if (count > 16)
            return fail(DXGI_ERROR_INVALID_CALL, "SwapChain::ResizeBuffers: BufferCount ", count,
                        " (must be 0..16)");
        if (format != DXGI_FORMAT_UNKNOWN && !presentable(format))
            return fail(DXGI_ERROR_INVALID_CALL, "SwapChain::ResizeBuffers: Format ", format,
                        " cannot be presented");
        // Each dimension is filled in separately: width 0 and height 600 on a 1024x768 client area
        // gives 1024x600. An empty client area yields 1, since a texture cannot have a zero side.
        if (width == 0 || height == 0) {
            const Rect client = desc.OutputWindow->clientRect();
            width = width ? width : UINT(std::max(1, client.right - client.left));
            height = height ? height : UINT(std::max(1, client.bottom - client.top));
        }
        // Kept so that a failed creation can go back to the earlier size, format and flags.
        const DXGI_SWAP_CHAIN_DESC previous = desc;
        if (count != 0)
            desc.BufferCount = count;
        if (format != DXGI_FORMAT_UNKNOWN)
            desc.BufferDesc.Format = format;
        desc.BufferDesc.Width = width;
        desc.BufferDesc.Height = height;
        desc.Flags = flags;
        // Dropped before the replacement is made, so the two textures need not fit in memory
        // together.
        backBuffer.reset();
        const HRESULT result = createBackBuffer();
        // Rebuilds a buffer from the old description, with new contents, and still returns the
        // first error so the caller knows the resize did not happen.
        if (FAILED(result)) {
            desc = previous;
            createBackBuffer();
        }
        return result;
    }

    // Changes the window or display mode only. The back buffer keeps its size until the
    // application calls ResizeBuffers, normally in answer to the resulting size message.
    HRESULT ResizeTarget(const DXGI_MODE_DESC* mode) override {
        if (!mode)
            return fail(DXGI_ERROR_INVALID_CALL, "SwapChain::ResizeTarget: no mode");
        if (mode->Width == 0 || mode->Height == 0)
            return fail(DXGI_ERROR_INVALID_CALL, "SwapChain::ResizeTarget: Width ", mode->Width,
                        ", Height ", mode->Height, " (must be at least 1)");
        const int width = static_cast<int>(mode->Width), height = static_cast<int>(mode->Height);
        if (!sdlWindow) {
            // Without a window, the resize reaches the application as a window's would.
            postMessage({WM_SIZE, SIZE_RESTORED, makeLParam(width, height)});
            return S_OK;
        }
        if (fullscreen) {
            // The zero format and refresh rate leave those choices to SDL, which looks for the
            // closest mode at least as large as the request. A failed display lookup is negative
            // and falls back to display 0.
            SDL_DisplayMode wanted{0, width, height, 0, nullptr}, closest;
            const int display = std::max(0, SDL_GetWindowDisplayIndex(sdlWindow));
            if (!SDL_GetClosestDisplayMode(display, &wanted, &closest) ||
                SDL_SetWindowDisplayMode(sdlWindow, &closest) != 0)
                return fail(DXGI_ERROR_NOT_CURRENTLY_AVAILABLE, "SwapChain::ResizeTarget: no ",
                            width, "x", height, " display mode (", SDL_GetError(), ")");
            return S_OK;
        }
        SDL_SetWindowSize(sdlWindow, width, height);
        return S_OK;
    }

    HRESULT SetFullscreenState(BOOL state, IDXGIOutput*) override {
        const bool wanted = state != FALSE;
        // SDL is called only for a real change of state. If it refuses, the function returns
        // before fullscreen and desc.Windowed are updated, so both keep matching the window.
        // Without a window the state is simply recorded.
        if (sdlWindow && wanted != fullscreen &&
            SDL_SetWindowFullscreen(sdlWindow, wanted ? SDL_WINDOW_FULLSCREEN : 0) != 0)
            return fail(DXGI_ERROR_NOT_CURRENTLY_AVAILABLE,
                        "SwapChain::SetFullscreenState: ", SDL_GetError());
        fullscreen = wanted;
        desc.Windowed = wanted ? FALSE : TRUE;
        return S_OK;
    }

    // Either pointer may be null when the caller does not want that answer. The target output is
    // reported as null even in fullscreen, because SetFullscreenState ignores the output it is
    // given.
    HRESULT GetFullscreenState(BOOL* state, IDXGIOutput** target) override {
        if (state)
            *state = fullscreen ? TRUE : FALSE;
        if (target)
            *target = nullptr;
        return S_OK;
    }

    HRESULT Present(UINT syncInterval, UINT) override {
        // The interval is reduced to on or off: 0 presents without waiting, and 1 to 4 all become
        // 1.
        if (sdlWindow && backBuffer)
            device->immediateContext().presentToWindow(backBuffer->storage, sdlWindow,
                                                       syncInterval > 0 ? 1 : 0);
        return S_OK;
    }

    HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* result) override {
        if (!result)
            return fail(E_INVALIDARG, "SwapChain::GetDesc: no description to fill");
        *result = desc;
        return S_OK;
    }

private:
    // Declared before backBuffer, so it is destroyed after it: the texture is released while the
    // device is still referenced.
    ComPtr<Device> device;
    DXGI_SWAP_CHAIN_DESC desc;
    SDL_Window* sdlWindow;
    ComPtr<Texture2D> backBuffer;
    bool fullscreen = false;
};

class Factory final : public IDXGIFactory {
public:
    HRESULT EnumAdapters(UINT index, IDXGIAdapter** adapter) override {
        if (!adapter)
            return fail(E_INVALIDARG, "Factory::EnumAdapters: no adapter pointer");
        if (index > 0)
            return DXGI_ERROR_NOT_FOUND; // the end of the enumeration, not a fault to explain
        *adapter = new Adapter(sdlVideoRunning());
        return S_OK;
    }

    HRESULT MakeWindowAssociation(HWND window, UINT flags) override {
        // A null window with zero flags is accepted and clears the stored association.
        if (!window && flags != 0)
            return fail(DXGI_ERROR_INVALID_CALL, "Factory::MakeWindowAssociation: flags 0x",
                        std::hex, flags, " without a window");
        associatedWindow = window;
        associationFlags = flags;
        return S_OK;
    }

    HRESULT CreateSwapChain(ID3D11Device* device, DXGI_SWAP_CHAIN_DESC* desc,
                            IDXGISwapChain** swapChain) override {
        constexpr const char* object = "SwapChain";
        // Tested left to right, so desc is known to be non-null before its OutputWindow is read.
        // The message below names the first missing item in the same order.
        if (!device || !desc || !swapChain || !desc->OutputWindow)
            return fail(DXGI_ERROR_INVALID_CALL, object, ": no ",
                        !device      ? "device"
                        : !desc      ? "description"
                        : !swapChain ? "swap chain pointer"
                                     : "OutputWindow");
        // Assumes the device was created by this backend; the cast makes no check.
        auto& gpu = *static_cast<Device*>(device);
        const bool toWindow = desc->OutputWindow->sdlWindow() != nullptr;
        if (desc->BufferCount == 0 || desc->BufferCount > 16)
            return fail(DXGI_ERROR_INVALID_CALL, object, ": BufferCount ", desc->BufferCount,
                        " (must be 1..16)");
        if (!presentable(desc->BufferDesc.Format))
            return fail(DXGI_ERROR_INVALID_CALL, object, ": BufferDesc.Format ",
                        desc->BufferDesc.Format, " cannot be presented");
        if (desc->SampleDesc.Count != 1)
            return fail(DXGI_ERROR_INVALID_CALL, object, ": SampleDesc.Count ",
                        desc->SampleDesc.Count, " (must be 1)");
        if (toWindow && !gpu.presentsToWindows())
            return fail(DXGI_ERROR_INVALID_CALL, object,
                        ": a window to present to, but the device is surfaceless");
        // Works on a copy, so the caller's description is left unchanged; the resolved size can be
        // read back through the swap chain's GetDesc. The name is legal because final is special
        // only in class and virtual function declarations.
        DXGI_SWAP_CHAIN_DESC final = *desc;
        const Rect client = desc->OutputWindow->clientRect();
        if (final.BufferDesc.Width == 0)
            final.BufferDesc.Width = UINT(std::max(1, client.right - client.left));
        if (final.BufferDesc.Height == 0)
            final.BufferDesc.Height = UINT(std::max(1, client.bottom - client.top));
        // The smart pointer takes over the new object's first reference, so an early return
        // destroys the swap chain. The caller's pointer is written only after the back buffer
        // exists.
        auto created = ComPtr<SwapChain>::attach(new SwapChain(gpu, final));
        const HRESULT result = created->createBackBuffer();
        if (FAILED(result))
            return result;
        *swapChain = created.detach();
        return S_OK;
    }

private:
    HWND associatedWindow = nullptr;
    UINT associationFlags = 0;
};

} // namespace
} // namespace Vantor::Platform::Gpu

// The entry point, outside the namespace so callers find it under its usual global name. The
// caller receives the new factory's reference and must release it.
HRESULT CreateDXGIFactory(IDXGIFactory** factory) {
    if (!factory)
        return Vantor::Platform::Gpu::fail(E_INVALIDARG, "CreateDXGIFactory: no factory pointer");
    *factory = new Vantor::Platform::Gpu::Factory();
    return S_OK;
}
