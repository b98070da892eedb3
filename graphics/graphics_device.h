#pragma once

#include "graphics/constant_buffer.h"
#include "graphics/device_context.h"
#include "graphics/render_state_cache.h"
#include "graphics/shader_cache.h"
#include "platform/gpu/d3d11.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace Vantor {

namespace Platform {
class Window;
}
class TextureCache;
struct Settings;

// The graphics device, its immediate context, the swap chain of the application window and the
// engine-wide caches. Creation operations may be called from any thread; everything else runs on
// the frame thread.
class GraphicsDevice {
public:
    GraphicsDevice();
    ~GraphicsDevice();
    GraphicsDevice(const GraphicsDevice&) = delete;
    GraphicsDevice& operator=(const GraphicsDevice&) = delete;

    // Creates the device and the swap chain for `window` from the window and vsync settings.
    bool initialize(Platform::Window& window, const Settings& settings);
    void onResize(uint32_t width, uint32_t height);
    void toggleFullScreen(uint32_t width, uint32_t height);
    // Where screenshots go from now on, numbered from 0 again; "" (no folder could be made) skips
    // every screenshot with a log line.
    void setScreenshotFolder(std::string folder);
    // Writes the back buffer to "screenshot_<n>.png" in the screenshot folder.
    void captureScreenshot();
    // The present step of a frame: a requested screenshot first, then Present.
    void present();
    void shutdown();

    bool isWindowed() const { return windowed; }

    // Creation operations: each logs its message and returns null on failure.
    ComPtr<ID3D11RenderTargetView>
    createRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc);
    ComPtr<ID3D11DepthStencilView>
    createDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc);
    ComPtr<ID3D11ShaderResourceView>
    createShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc);
    ComPtr<ID3D11Buffer> createVertexBuffer(uint32_t byteWidth, const void* initialData);
    ComPtr<ID3D11Buffer> createIndexBuffer(uint32_t byteWidth, const void* initialData);
    ComPtr<ID3D11Buffer> createConstantBuffer(uint32_t byteWidth);
    ComPtr<ID3D11Texture2D> createTexture2D(const D3D11_TEXTURE2D_DESC& desc,
                                            const D3D11_SUBRESOURCE_DATA* initialData = nullptr);
    ComPtr<ID3D11Texture3D> createTexture3D(const D3D11_TEXTURE3D_DESC& desc);
    ComPtr<ID3D11InputLayout> createInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements,
                                                uint32_t elementCount, const void* bytecode,
                                                size_t bytecodeLength);
    ComPtr<ID3D11VertexShader> createVertexShader(const void* bytecode, size_t bytecodeLength);
    ComPtr<ID3D11PixelShader> createPixelShader(const void* bytecode, size_t bytecodeLength);
    // Called by the state caches.
    ComPtr<ID3D11BlendState> createBlendState(const D3D11_BLEND_DESC& desc);
    ComPtr<ID3D11DepthStencilState> createDepthStencilState(const D3D11_DEPTH_STENCIL_DESC& desc);
    ComPtr<ID3D11RasterizerState> createRasterizerState(const D3D11_RASTERIZER_DESC& desc);
    ComPtr<ID3D11SamplerState> createSamplerState(const D3D11_SAMPLER_DESC& desc);

    // The one shared constant buffer of type T of this device, created on first use with its
    // data zeroed. Safe from any thread. Released by shutdown.
    template <class T> ConstantBuffer<T>& constantBuffer();
    // A constant buffer of type T, its data zeroed, for the caller alone.
    template <class T> ConstantBuffer<T> ownConstantBuffer();
    // The textures of this device by name; emptied by shutdown.
    TextureCache& textureCache() { return *textures; }

    ComPtr<ID3D11Device> device;
    DeviceContext context;
    ComPtr<IDXGISwapChain> swapChain;
    ComPtr<ID3D11RenderTargetView> backBufferView;
    std::vector<ComPtr<IDXGIAdapter>> adapters;
    std::vector<ComPtr<IDXGIOutput>> outputs;
    std::map<IDXGIOutput*, std::vector<DXGI_MODE_DESC>> displayModes;
    BlendStateCache blendStates;
    DepthStencilStateCache depthStencilStates;
    RasterizerStateCache rasterizerStates;
    SamplerStateCache samplerStates;
    ShaderCache shaders;
    D3D11_VIEWPORT viewport{};
    uint32_t screenWidth = 0;
    uint32_t screenHeight = 0;
    uint32_t clientWidth = 0;
    uint32_t clientHeight = 0;
    bool vsync = false;
    bool windowed = true;
    bool screenshotRequested = false;

private:
    struct SharedBuffer {
        virtual ~SharedBuffer() = default;
    };
    template <class T> struct SharedBufferOf : SharedBuffer { ConstantBuffer<T> value; };

    bool enumerateDisplays(IDXGIFactory& factory);
    bool createSwapChain(IDXGIFactory& factory, Platform::Window& window);
    bool createBackBufferView();
    std::string nextScreenshotPath();

    std::unique_ptr<TextureCache> textures;
    std::mutex sharedBuffersMutex;
    std::unordered_map<std::type_index, std::unique_ptr<SharedBuffer>> sharedBuffers;
    std::string screenshotFolder;
    uint32_t screenshotCounter = 0;
};

template <class T> ConstantBuffer<T>& GraphicsDevice::constantBuffer() {
    std::lock_guard lock(sharedBuffersMutex);
    std::unique_ptr<SharedBuffer>& slot = sharedBuffers[std::type_index(typeid(T))];
    if (!slot) {
        auto shared = std::make_unique<SharedBufferOf<T>>();
        shared->value = ownConstantBuffer<T>();
        slot = std::move(shared);
    }
    return static_cast<SharedBufferOf<T>&>(*slot).value;
}

template <class T> ConstantBuffer<T> GraphicsDevice::ownConstantBuffer() {
    ConstantBuffer<T> constants;
    constants.buffer = createConstantBuffer(sizeof(T));
    return constants;
}

} // namespace Vantor
