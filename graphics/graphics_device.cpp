/*
 * Owns the Direct3D 11 device, its swap chain and the back buffer view, and creates the other
 * graphics objects on request. initialize lists adapters and display modes, creates the device on
 * the first adapter, then the swap chain and its view; shutdown takes all this down again in a
 * fixed order. Window changes go through onResize and toggleFullScreen, and present ends each
 * frame. The create methods share one pattern: call the device, or produce a failure when there is
 * none, and let checked log the error and return null.
 */
#include "graphics/graphics_device.h"

#include "graphics/input_layouts.h"
#include "graphics/pass_profiler.h"
#include "graphics/settings.h"
#include "graphics/texture_cache.h"
#include "platform/gpu/diagnostics.h"
#include "platform/system/log.h"
#include "platform/toolkit/screen_grab.h"
#include "platform/window/window.h"

#include <filesystem>

namespace Vantor {
namespace {

// Used for the swap chain, for listing display modes and for each resize, so these agree. Being an
// sRGB format, it makes the hardware encode linear shader output when writing to the back buffer.
constexpr DXGI_FORMAT backBufferFormat = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;

D3D11_VIEWPORT clientViewport(uint32_t width, uint32_t height) {
    D3D11_VIEWPORT viewport;
    viewport.TopLeftX = 0.0f;
    viewport.TopLeftY = 0.0f;
    viewport.Width = static_cast<float>(width);
    viewport.Height = static_cast<float>(height);
    viewport.MinDepth = 0.0f;
    viewport.MaxDepth = 1.0f;
    return viewport;
}

// A refresh rate of 0/0 and unspecified scaling and scan-line order leave those choices to DXGI;
// only the size and format are asked for.
DXGI_MODE_DESC targetMode(uint32_t width, uint32_t height) {
    DXGI_MODE_DESC mode;
    mode.Width = width;
    mode.Height = height;
    mode.RefreshRate = {0, 0};
    mode.Format = backBufferFormat;
    mode.ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED;
    mode.Scaling = DXGI_MODE_SCALING_UNSPECIFIED;
    return mode;
}

// The system's own error line, then on the next line why the graphics layer refused.
void logFailure(const char* message) {
    logError(message);
    if (const std::string reason = Platform::Gpu::takeFailureReason(); !reason.empty())
        logError(reason);
}

// Stands in for the device call when there is no device, so a create method called before
// initialize or after shutdown takes the same logged path as a call that failed.
HRESULT noDevice() {
    return Platform::Gpu::fail(E_FAIL, "GraphicsDevice: no device; initialize has not succeeded");
}

// Callers must test the returned pointer: a failure is logged here and reported only as null.
template <class T> ComPtr<T> checked(HRESULT result, ComPtr<T> created, const char* message) {
    if (FAILED(result)) {
        logFailure(message);
        return nullptr;
    }
    return created;
}

} // namespace

// These overloads share one name so that generic code can create a state object knowing only the
// type of its description.
ComPtr<ID3D11BlendState> createState(GraphicsDevice& device, const D3D11_BLEND_DESC& desc) {
    return device.createBlendState(desc);
}
ComPtr<ID3D11DepthStencilState> createState(GraphicsDevice& device,
                                            const D3D11_DEPTH_STENCIL_DESC& desc) {
    return device.createDepthStencilState(desc);
}
ComPtr<ID3D11RasterizerState> createState(GraphicsDevice& device,
                                          const D3D11_RASTERIZER_DESC& desc) {
    return device.createRasterizerState(desc);
}
ComPtr<ID3D11SamplerState> createState(GraphicsDevice& device, const D3D11_SAMPLER_DESC& desc) {
    return device.createSamplerState(desc);
}

// The caches receive a reference to this object while no Direct3D device exists yet; one appears
// only in initialize.
GraphicsDevice::GraphicsDevice()
    : blendStates(*this), depthStencilStates(*this), rasterizerStates(*this), samplerStates(*this),
      shaders(*this), textures(std::make_unique<TextureCache>(*this)) {
    // The context stores this object's address, so the object has to stay where it was
    // constructed.
    context.owner = this;
}

GraphicsDevice::~GraphicsDevice() {
    // Also runs when initialize failed halfway or shutdown was called before, so shutdown has to
    // cope with null members and empty containers.
    shutdown();
}

// ---------------------------------------------------------------------------------------------
// Start, resize, full screen, screenshots, shutdown

bool GraphicsDevice::initialize(Platform::Window& window, const Settings& settings) {
    // Copied before anything is created, because createSwapChain and the full-screen step below
    // read the sizes from the members.
    screenWidth = static_cast<uint32_t>(settings.screenWidth);
    screenHeight = static_cast<uint32_t>(settings.screenHeight);
    clientWidth = static_cast<uint32_t>(settings.clientWidth);
    clientHeight = static_cast<uint32_t>(settings.clientHeight);
    vsync = settings.vsync;
    windowed = settings.windowed;
    viewport = clientViewport(clientWidth, clientHeight);

    ComPtr<IDXGIFactory> factory;
    if (FAILED(CreateDXGIFactory(factory.put()))) {
        logFailure("Unable to create a DXGIFactory.");
        return false;
    }
    if (!enumerateDisplays(*factory))
        return false;
    // enumerateDisplays succeeds with an empty list too, and front() below needs at least one
    // adapter.
    if (adapters.empty()) {
        logError("No graphics adapter was found.");
        return false;
    }
    // The only level offered, so creation fails on an adapter that cannot provide 11.0 instead of
    // falling back to a lower one.
    const D3D_FEATURE_LEVEL featureLevel = D3D_FEATURE_LEVEL_11_0;
    ComPtr<ID3D11Device> createdDevice;
    ComPtr<ID3D11DeviceContext> immediateContext;
    // Direct3D requires the driver type to be UNKNOWN when an adapter is passed; naming a hardware
    // type together with an adapter is rejected as an invalid argument.
    if (FAILED(D3D11CreateDevice(adapters.front().get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0,
                                 &featureLevel, 1, D3D11_SDK_VERSION, createdDevice.put(), nullptr,
                                 immediateContext.put()))) {
        logFailure("Unable to create the Direct3D 11 device and immediate context.");
        return false;
    }
    // The members are filled only after creation succeeded. The steps that follow use them, so
    // they must be set before the swap chain is created.
    device = std::move(createdDevice);
    context.immediateContext = std::move(immediateContext);
    if (!createSwapChain(*factory, window) || !createBackBufferView())
        return false;
    createStandardInputLayouts(*this);
    // The swap chain starts windowed, whatever the settings ask for. The flag is therefore set to
    // true first, or toggleFullScreen would take its branch back to a window. The buffers get the
    // screen size before the switch. If the switch fails, the flag stays true and initialize still
    // succeeds in windowed mode.
    if (!windowed) {
        windowed = true;
        onResize(screenWidth, screenHeight);
        toggleFullScreen(screenWidth, screenHeight);
    }
    return true;
}

bool GraphicsDevice::enumerateDisplays(IDXGIFactory& factory) {
    // Adapters are numbered without gaps, so the first index that is not found ends the list;
    // outputs of an adapter work the same way. An adapter without outputs is still kept.
    for (UINT a = 0;; ++a) {
        ComPtr<IDXGIAdapter> adapter;
        if (factory.EnumAdapters(a, adapter.put()) == DXGI_ERROR_NOT_FOUND)
            break;
        for (UINT o = 0;; ++o) {
            ComPtr<IDXGIOutput> output;
            if (adapter->EnumOutputs(o, output.put()) == DXGI_ERROR_NOT_FOUND)
                break;
            // Asked twice: with a null array the call only reports how many modes there are, then
            // the second call fills an array of that size. A failure for one output ends the whole
            // enumeration, and initialize with it.
            UINT count = 0;
            if (FAILED(output->GetDisplayModeList(backBufferFormat, 0, &count, nullptr))) {
                logFailure("Failed to get a count of compatible display modes.");
                return false;
            }
            std::vector<DXGI_MODE_DESC> modes(count);
            if (FAILED(output->GetDisplayModeList(backBufferFormat, 0, &count, modes.data()))) {
                logFailure("Failed to get a list of compatible display modes.");
                return false;
            }
            // The key is the bare output pointer, read before the move below empties the local
            // one. The entry in outputs holds the reference that keeps this key valid.
            displayModes[output.get()] = std::move(modes);
            outputs.push_back(std::move(output));
        }
        adapters.push_back(std::move(adapter));
    }
    return true;
}

bool GraphicsDevice::createSwapChain(IDXGIFactory& factory, Platform::Window& window) {
    DXGI_SWAP_CHAIN_DESC desc;
    // The back buffers start at the client size, not the screen size; a full-screen start resizes
    // them afterwards.
    desc.BufferDesc.Width = clientWidth;
    desc.BufferDesc.Height = clientHeight;
    desc.BufferDesc.RefreshRate = {0, 0};
    desc.BufferDesc.Format = backBufferFormat;
    desc.BufferDesc.ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED;
    desc.BufferDesc.Scaling = DXGI_MODE_SCALING_UNSPECIFIED;
    // One sample per pixel: the back buffer itself is not multisampled.
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.OutputWindow = &window;
    desc.Windowed = TRUE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    // Lets a full-screen switch change the display mode. onResize passes the flag again, because
    // ResizeBuffers replaces the flags of the swap chain.
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    if (FAILED(factory.CreateSwapChain(device.get(), &desc, swapChain.put()))) {
        logFailure("Unable to create the swap chain.");
        return false;
    }
    // Full-screen switching is done by toggleFullScreen alone; a failure here is not fatal.
    factory.MakeWindowAssociation(&window, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);
    return true;
}

bool GraphicsDevice::createBackBufferView() {
    // A local reference, released on return. The view keeps its own reference to the buffer, which
    // is why onResize has to drop the view before resizing.
    ComPtr<ID3D11Texture2D> backBuffer;
    if (FAILED(swapChain->GetBuffer(0, backBuffer.put()))) {
        logFailure("Unable to get the back buffer of the swap chain.");
        return false;
    }
    backBufferView = createRenderTargetView(backBuffer.get(), nullptr);
    if (!backBufferView) {
        logError("Unable to create the back buffer render target view.");
        return false;
    }
    return true;
}

void GraphicsDevice::onResize(uint32_t width, uint32_t height) {
    // Before initialize there is nothing to resize, and the stored client size is left alone as
    // well.
    if (!swapChain)
        return;
    // The back buffer can only be resized once nothing refers to it, the bound targets included.
    context.immediateContext->OMSetRenderTargets(0, nullptr, nullptr);
    // Together with the unbinding above this releases the references held here. With one left
    // over, ResizeBuffers fails. The unbinding may go straight to the immediate context because
    // render targets are not shadowed.
    backBufferView.reset();
    if (FAILED(swapChain->ResizeBuffers(3, width, height, backBufferFormat,
                                        DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH)))
        logFailure("Unable to resize swap chain buffers.");
    // Size and viewport are updated even when the resize was only logged as failed. The viewport
    // is just stored here; it is not set on the context.
    clientWidth = width;
    clientHeight = height;
    viewport = clientViewport(width, height);
    if (!createBackBufferView())
        logError("Unable to rebuild the back buffer render target view during onResize.");
}

void GraphicsDevice::toggleFullScreen(uint32_t width, uint32_t height) {
    if (!swapChain)
        return;
    const DXGI_MODE_DESC mode = targetMode(width, height);
    // In a window this resizes the window, in full screen it changes the display mode. It runs
    // before the switch, so that the target already has the wanted size, and again after it, when
    // the call acts on the new state.
    if (FAILED(swapChain->ResizeTarget(&mode)))
        logFailure("Unable to resize targets.");
    // The flag changes only when the switch succeeded, so it keeps matching the real state and the
    // next call tries the same direction again.
    if (windowed) {
        if (SUCCEEDED(swapChain->SetFullscreenState(TRUE, nullptr)))
            windowed = false;
        else
            logFailure("Unable to go to fullscreen state.");
    } else {
        if (SUCCEEDED(swapChain->SetFullscreenState(FALSE, nullptr)))
            windowed = true;
        else
            logFailure("Unable to go to windowed state.");
    }
    if (FAILED(swapChain->ResizeTarget(&mode)))
        logFailure("Unable to resize targets.");
}

// The number moves on past names that already exist, so a screenshot of an earlier run is never
// overwritten; a failed capture still uses its number up.
void GraphicsDevice::setScreenshotFolder(std::string folder) {
    screenshotFolder = std::move(folder);
    // Numbering restarts at 0 for the new folder; nextScreenshotPath then steps over files already
    // there.
    screenshotCounter = 0;
}

std::string GraphicsDevice::nextScreenshotPath() {
    std::string path;
    std::error_code error;
    // If screenshot_0.png and screenshot_1.png exist, the loop returns the path of
    // screenshot_2.png and leaves the counter at 3. With the error code overload, exists gives
    // false on an error instead of throwing, so the loop ends and the write reports the problem.
    do {
        const std::string name = "screenshot_" + std::to_string(screenshotCounter++) + ".png";
        path = (std::filesystem::path(screenshotFolder) / name).string();
    } while (std::filesystem::exists(path, error));
    return path;
}

void GraphicsDevice::captureScreenshot() {
    ComPtr<ID3D11Texture2D> backBuffer;
    if (!swapChain || FAILED(swapChain->GetBuffer(0, backBuffer.put()))) {
        logError("Unable to get the back buffer of the swap chain for taking a screenshot.");
        return;
    }
    // Tested before a name is chosen, so a missing folder does not use up a number.
    if (screenshotFolder.empty()) {
        logError("Unable to capture a screenshot of the current frame.");
        logError("The screenshot folder could not be made; no screenshot is written.");
        return;
    }
    const std::string path = nextScreenshotPath();
    if (FAILED(Platform::Toolkit::SaveWICTextureToFile(
            context.immediateContext.get(), backBuffer.get(),
            Platform::Toolkit::ContainerFormat::Png, path)))
        logError("Unable to capture a screenshot of the current frame.");
}

void GraphicsDevice::present() {
    ProfiledScope timing(context, "present");
    // The capture has to come before Present: with the discard swap effect the contents of the
    // back buffer are undefined afterwards. The request is cleared whether or not the capture
    // worked, so a failure is not repeated every frame.
    if (screenshotRequested) {
        captureScreenshot();
        screenshotRequested = false;
    }
    if (swapChain)
        swapChain->Present(vsync ? 1 : 0, 0);
}

void GraphicsDevice::shutdown() {
    // Objects made from the device are let go before the device itself, which is reset last.
    releaseStandardInputLayouts(*this);
    // DXGI does not allow a swap chain to be released while it is full screen, so it returns to
    // windowed mode first.
    if (swapChain)
        swapChain->SetFullscreenState(FALSE, nullptr);
    textures->clear();
    shaders.clear();
    samplerStates.clear();
    rasterizerStates.clear();
    depthStencilStates.clear();
    blendStates.clear();
    {
        // The extra block limits the lock to clearing the shared buffers; it is not held during
        // the rest of the shutdown.
        std::lock_guard lock(sharedBuffersMutex);
        sharedBuffers.clear();
    }
    // Cleared before outputs, since its keys are bare pointers to the objects that outputs keeps
    // alive.
    displayModes.clear();
    outputs.clear();
    adapters.clear();
    backBufferView.reset();
    swapChain.reset();
    // The shadow holds bare pointers to states and shaders that were just released. Forgetting
    // them keeps a later initialize from comparing new objects with stale addresses.
    context.resetShadow();
    context.immediateContext.reset();
    device.reset();
}

// ---------------------------------------------------------------------------------------------
// Creation operations

ComPtr<ID3D11RenderTargetView>
GraphicsDevice::createRenderTargetView(ID3D11Resource* resource,
                                       const D3D11_RENDER_TARGET_VIEW_DESC* desc) {
    ComPtr<ID3D11RenderTargetView> view;
    // The result gets a statement of its own because the order in which arguments are evaluated is
    // unspecified: inside the call below, the view could be moved out before the device had filled
    // it.
    const HRESULT result =
        device ? device->CreateRenderTargetView(resource, desc, view.put()) : noDevice();
    return checked(result, std::move(view), "Unable to create render target view.");
}

ComPtr<ID3D11DepthStencilView>
GraphicsDevice::createDepthStencilView(ID3D11Resource* resource,
                                       const D3D11_DEPTH_STENCIL_VIEW_DESC* desc) {
    ComPtr<ID3D11DepthStencilView> view;
    const HRESULT result =
        device ? device->CreateDepthStencilView(resource, desc, view.put()) : noDevice();
    return checked(result, std::move(view), "Unable to create depth stencil view.");
}

ComPtr<ID3D11ShaderResourceView>
GraphicsDevice::createShaderResourceView(ID3D11Resource* resource,
                                         const D3D11_SHADER_RESOURCE_VIEW_DESC* desc) {
    // A null description gives a view of the whole resource in the resource's own format, so a
    // typeless texture needs an explicit one.
    ComPtr<ID3D11ShaderResourceView> view;
    const HRESULT result =
        device ? device->CreateShaderResourceView(resource, desc, view.put()) : noDevice();
    return checked(result, std::move(view), "Unable to create shader resource view.");
}

namespace {

ComPtr<ID3D11Buffer> createBuffer(ID3D11Device* device, const D3D11_BUFFER_DESC& desc,
                                  const void* initialData, const char* message) {
    // Only the memory pointer is set, as the two pitch fields have no meaning for buffers. The
    // structure is passed on only when there is initial data.
    D3D11_SUBRESOURCE_DATA data;
    data.pSysMem = initialData;
    ComPtr<ID3D11Buffer> buffer;
    const HRESULT result =
        device ? device->CreateBuffer(&desc, initialData ? &data : nullptr, buffer.put())
               : noDevice();
    return checked(result, std::move(buffer), message);
}

D3D11_BUFFER_DESC bufferDesc(uint32_t byteWidth, D3D11_USAGE usage, UINT bindFlags,
                             UINT cpuAccess) {
    D3D11_BUFFER_DESC desc;
    desc.ByteWidth = byteWidth;
    desc.Usage = usage;
    desc.BindFlags = bindFlags;
    desc.CPUAccessFlags = cpuAccess;
    desc.MiscFlags = 0;
    desc.StructureByteStride = 0;
    return desc;
}

} // namespace

ComPtr<ID3D11Buffer> GraphicsDevice::createVertexBuffer(uint32_t byteWidth,
                                                        const void* initialData) {
    // Immutable buffers are filled at creation and cannot be written later, so initialData must
    // not be null and must supply byteWidth bytes; Direct3D refuses the creation otherwise.
    return createBuffer(device.get(),
                        bufferDesc(byteWidth, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0),
                        initialData, "Failed to create vertex buffer.");
}

ComPtr<ID3D11Buffer> GraphicsDevice::createIndexBuffer(uint32_t byteWidth,
                                                       const void* initialData) {
    // The same rule as for vertex buffers: the contents are fixed here. The index format is not
    // stored with the buffer but given when it is bound.
    return createBuffer(device.get(),
                        bufferDesc(byteWidth, D3D11_USAGE_IMMUTABLE, D3D11_BIND_INDEX_BUFFER, 0),
                        initialData, "Failed to create index buffer.");
}

ComPtr<ID3D11Buffer> GraphicsDevice::createConstantBuffer(uint32_t byteWidth) {
    // Dynamic with CPU write access, as the discarding map in ConstantBuffer::update needs. The
    // contents are undefined until the first update. Direct3D requires byteWidth to be a multiple
    // of 16, so a 20-byte record has to be padded to 32.
    return createBuffer(device.get(),
                        bufferDesc(byteWidth, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER,
                                   D3D11_CPU_ACCESS_WRITE),
                        nullptr, "Failed to create constant buffer.");
}

ComPtr<ID3D11Texture2D> GraphicsDevice::createTexture2D(const D3D11_TEXTURE2D_DESC& desc,
                                                        const D3D11_SUBRESOURCE_DATA* initialData) {
    // When given, initialData is an array with one entry per subresource, slice by slice: 2 array
    // slices with 3 mip levels each need 6 entries.
    ComPtr<ID3D11Texture2D> texture;
    const HRESULT result =
        device ? device->CreateTexture2D(&desc, initialData, texture.put()) : noDevice();
    return checked(result, std::move(texture), "Failed to create 2D texture.");
}

ComPtr<ID3D11Texture3D> GraphicsDevice::createTexture3D(const D3D11_TEXTURE3D_DESC& desc) {
    // Takes no initial data, so the description cannot ask for immutable usage; the contents have
    // to be written or rendered later.
    ComPtr<ID3D11Texture3D> texture;
    const HRESULT result =
        device ? device->CreateTexture3D(&desc, nullptr, texture.put()) : noDevice();
    return checked(result, std::move(texture), "Failed to create 3D texture.");
}

ComPtr<ID3D11InputLayout>
GraphicsDevice::createInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, uint32_t elementCount,
                                  const void* bytecode, size_t bytecodeLength) {
    // The bytecode is that of a vertex shader: Direct3D checks the elements against its input
    // signature, and the layout then works with any vertex shader whose input signature matches.
    ComPtr<ID3D11InputLayout> layout;
    const HRESULT result = device ? device->CreateInputLayout(elements, elementCount, bytecode,
                                                              bytecodeLength, layout.put())
                                  : noDevice();
    return checked(result, std::move(layout),
                   "Unable to create input layout with provided description and shader bytecode.");
}

ComPtr<ID3D11VertexShader> GraphicsDevice::createVertexShader(const void* bytecode,
                                                              size_t bytecodeLength) {
    ComPtr<ID3D11VertexShader> shader;
    const HRESULT result =
        device ? device->CreateVertexShader(bytecode, bytecodeLength, nullptr, shader.put())
               : noDevice();
    return checked(result, std::move(shader), "Failed attempting to create vertex shader.");
}

ComPtr<ID3D11PixelShader> GraphicsDevice::createPixelShader(const void* bytecode,
                                                            size_t bytecodeLength) {
    ComPtr<ID3D11PixelShader> shader;
    const HRESULT result =
        device ? device->CreatePixelShader(bytecode, bytecodeLength, nullptr, shader.put())
               : noDevice();
    return checked(result, std::move(shader), "Failed attempting to create pixel shader.");
}

ComPtr<ID3D11BlendState> GraphicsDevice::createBlendState(const D3D11_BLEND_DESC& desc) {
    ComPtr<ID3D11BlendState> state;
    const HRESULT result = device ? device->CreateBlendState(&desc, state.put()) : noDevice();
    // A null result is easy to miss later, since binding a null state is legal and selects the
    // Direct3D defaults. The same holds for the other state objects below.
    return checked(result, std::move(state),
                   "Failed to create blend state with provided description.");
}

ComPtr<ID3D11DepthStencilState>
GraphicsDevice::createDepthStencilState(const D3D11_DEPTH_STENCIL_DESC& desc) {
    ComPtr<ID3D11DepthStencilState> state;
    const HRESULT result =
        device ? device->CreateDepthStencilState(&desc, state.put()) : noDevice();
    return checked(result, std::move(state),
                   "Failed to create depth-stencil state with provided description.");
}

ComPtr<ID3D11RasterizerState>
GraphicsDevice::createRasterizerState(const D3D11_RASTERIZER_DESC& desc) {
    ComPtr<ID3D11RasterizerState> state;
    const HRESULT result = device ? device->CreateRasterizerState(&desc, state.put()) : noDevice();
    return checked(result, std::move(state),
                   "Failed to create rasterizer state with provided description.");
}

ComPtr<ID3D11SamplerState> GraphicsDevice::createSamplerState(const D3D11_SAMPLER_DESC& desc) {
    ComPtr<ID3D11SamplerState> state;
    const HRESULT result = device ? device->CreateSamplerState(&desc, state.put()) : noDevice();
    return checked(result, std::move(state),
                   "Failed to create sampler state with provided description.");
}

} // namespace Vantor
