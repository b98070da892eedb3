#pragma once

// The objects of the graphics layer as OpenGL holds them. Internal to platform/gpu.

#include "platform/gpu/d3d11.h"
#include "platform/gpu/gl_formats.h"
#include "platform/gpu/gl_share_group.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace Vantor::Platform::Gpu {

class Device;
class ImmediateContext;

// Brackets OpenGL calls whose errors the layer expects and answers with a failure result (storage
// the driver cannot allocate, a view it refuses, a module it rejects): the driver's message during
// the probe belongs to the probe, for the failure reason, and is not reported as a fault of the
// caller. An error left pending by earlier calls is set aside when the probe begins, so it neither
// fails the probed calls nor gets lost (see takeErrorSetAsideByProbes).
class GlErrorProbe {
public:
    GlErrorProbe();
    ~GlErrorProbe();
    GlErrorProbe(const GlErrorProbe&) = delete;
    GlErrorProbe& operator=(const GlErrorProbe&) = delete;

    // The first OpenGL error raised by the probed calls, clearing all of them (GL_NO_ERROR for
    // none).
    GLenum error();
    // The driver's first high-severity message during the probe; empty without a debug context.
    const std::string& message() const { return driverMessage; }
    void noteMessage(std::string message);

private:
    GlErrorProbe* outer;
    std::string driverMessage;
};

// The first OpenGL error that a probe on this thread set aside, then forgets it.
GLenum takeErrorSetAsideByProbes();

// What every object of a device shares: the contexts its OpenGL names belong to, which it keeps
// alive. It does not keep the device alive: the immediate context holds what is bound to it, so
// that would make a cycle; `GetDevice` answers null once the device is gone.
class DeviceObject {
public:
    explicit DeviceObject(Device& device);
    virtual ~DeviceObject() = default;
    ShareGroup& group() const { return *shareGroup; }
    void giveDevice(ID3D11Device** result) const;

private:
    std::shared_ptr<ShareGroup> shareGroup;
};

class Buffer final : public ID3D11Buffer, public DeviceObject {
public:
    Buffer(Device& device, const D3D11_BUFFER_DESC& desc);
    ~Buffer() override;
    void GetDevice(ID3D11Device** result) override { giveDevice(result); }
    void GetType(D3D11_RESOURCE_DIMENSION* dimension) override {
        *dimension = D3D11_RESOURCE_DIMENSION_BUFFER;
    }
    void GetDesc(D3D11_BUFFER_DESC* result) override { *result = desc; }

    D3D11_BUFFER_DESC desc;
    GLuint name = 0;
    // Memory a dynamic buffer is mapped to (uploaded on unmap), or a staging buffer's contents.
    std::vector<uint8_t> cpuCopy;
};

// The storage behind both texture kinds. Array slices of 2D textures and depth slices of 3D
// textures are both layers.
struct TextureStorage {
    GLuint name = 0;
    GLenum target = 0;
    GLenum internalFormat = 0;
    const FormatInfo* format = nullptr;
    UINT width = 0, height = 0, depth = 1;
    UINT mipLevels = 1;
    UINT arraySize = 1;
    D3D11_USAGE usage = D3D11_USAGE_DEFAULT;
    UINT bindFlags = 0;
    UINT cpuAccessFlags = 0;
    UINT miscFlags = 0;
    // A staging texture lives in memory: every subresource, tightly packed.
    std::vector<uint8_t> staging;
    std::vector<size_t> stagingOffsets;

    UINT mipWidth(UINT mip) const { return std::max(1u, width >> mip); }
    UINT mipHeight(UINT mip) const { return std::max(1u, height >> mip); }
    UINT mipDepth(UINT mip) const {
        return target == GL_TEXTURE_3D ? std::max(1u, depth >> mip) : 1;
    }
    UINT layerCount() const { return target == GL_TEXTURE_3D ? depth : arraySize; }
    UINT subresourceCount() const { return mipLevels * arraySize; }
    bool bindsDepth() const { return (bindFlags & D3D11_BIND_DEPTH_STENCIL) != 0; }
    bool isStaging() const { return usage == D3D11_USAGE_STAGING; }
};

class Texture2D final : public ID3D11Texture2D, public DeviceObject {
public:
    Texture2D(Device& device, const D3D11_TEXTURE2D_DESC& desc);
    ~Texture2D() override;
    void GetDevice(ID3D11Device** result) override { giveDevice(result); }
    void GetType(D3D11_RESOURCE_DIMENSION* dimension) override {
        *dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
    }
    void GetDesc(D3D11_TEXTURE2D_DESC* result) override { *result = desc; }

    D3D11_TEXTURE2D_DESC desc;
    TextureStorage storage;
};

class Texture3D final : public ID3D11Texture3D, public DeviceObject {
public:
    Texture3D(Device& device, const D3D11_TEXTURE3D_DESC& desc);
    ~Texture3D() override;
    void GetDevice(ID3D11Device** result) override { giveDevice(result); }
    void GetType(D3D11_RESOURCE_DIMENSION* dimension) override {
        *dimension = D3D11_RESOURCE_DIMENSION_TEXTURE3D;
    }
    void GetDesc(D3D11_TEXTURE3D_DESC* result) override { *result = desc; }

    D3D11_TEXTURE3D_DESC desc;
    TextureStorage storage;
};

D3D11_RESOURCE_DIMENSION dimensionOf(ID3D11Resource* resource);
// Writes one subresource from memory rows of any pitch (0: tightly packed).
void uploadSubresource(TextureStorage& storage, UINT mip, UINT layer, const void* data,
                       UINT rowPitch, UINT slicePitch);
// The texture storage of a 2D or 3D texture, null for buffers.
TextureStorage* textureStorage(ID3D11Resource* resource);
Buffer* asBuffer(ID3D11Resource* resource);

// Where a render-target or depth view attaches: a whole level, one layer, or all layers.
struct Attachment {
    GLuint texture = 0;
    GLint level = 0;
    GLint layer = -1; // -1: the whole level (layered when the texture has layers)
};

// What every view holds: the viewed resource, which it keeps alive, and the texture view made
// for it when the resource itself cannot serve (another format or a narrower range).
class ViewBase : public DeviceObject {
public:
    ViewBase(Device& device, ID3D11Resource* viewed);
    ~ViewBase() override;
    void giveResource(ID3D11Resource** result) const;

    ComPtr<ID3D11Resource> resource;
    GLuint ownedView = 0;
};

// Render-target and depth-stencil views attach to framebuffers, which the frame thread caches
// by the views' serial numbers; they announce their end so those framebuffers go too.
class AttachableView : public ViewBase {
public:
    AttachableView(Device& device, ID3D11Resource* viewed);
    ~AttachableView() override;

    const FormatInfo* format = nullptr;
    const uint64_t serial;
    Attachment attachment;
};

class RenderTargetView final : public ID3D11RenderTargetView, public AttachableView {
public:
    RenderTargetView(Device& device, ID3D11Resource* viewed,
                     const D3D11_RENDER_TARGET_VIEW_DESC& description)
        : AttachableView(device, viewed), desc(description) {}
    void GetDevice(ID3D11Device** result) override { giveDevice(result); }
    void GetResource(ID3D11Resource** result) override { giveResource(result); }
    void GetDesc(D3D11_RENDER_TARGET_VIEW_DESC* result) override { *result = desc; }

    D3D11_RENDER_TARGET_VIEW_DESC desc;
};

class DepthStencilView final : public ID3D11DepthStencilView, public AttachableView {
public:
    DepthStencilView(Device& device, ID3D11Resource* viewed,
                     const D3D11_DEPTH_STENCIL_VIEW_DESC& description)
        : AttachableView(device, viewed), desc(description) {}
    void GetDevice(ID3D11Device** result) override { giveDevice(result); }
    void GetResource(ID3D11Resource** result) override { giveResource(result); }
    void GetDesc(D3D11_DEPTH_STENCIL_VIEW_DESC* result) override { *result = desc; }

    D3D11_DEPTH_STENCIL_VIEW_DESC desc;
    bool hasStencil = false;
};

class ShaderResourceView final : public ID3D11ShaderResourceView, public ViewBase {
public:
    ShaderResourceView(Device& device, ID3D11Resource* viewed,
                       const D3D11_SHADER_RESOURCE_VIEW_DESC& description)
        : ViewBase(device, viewed), desc(description) {}
    void GetDevice(ID3D11Device** result) override { giveDevice(result); }
    void GetResource(ID3D11Resource** result) override { giveResource(result); }
    void GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC* result) override { *result = desc; }

    D3D11_SHADER_RESOURCE_VIEW_DESC desc;
    TextureStorage* storage = nullptr;
    GLuint bindName = 0; // the texture or texture view bound to units
    GLenum target = GL_TEXTURE_2D;
    // Integer contents (stencil included) are complete in OpenGL only without filtering.
    bool integer = false;
    // A 2D texture of one texel and one mip: every filter reads that texel wherever it samples
    // (a border colour aside), so the cheapest one serves.
    bool singleTexel = false;
};

class BlendState final : public ID3D11BlendState, public DeviceObject {
public:
    BlendState(Device& device, const D3D11_BLEND_DESC& desc) : DeviceObject(device), desc(desc) {}
    void GetDevice(ID3D11Device** result) override { giveDevice(result); }
    void GetDesc(D3D11_BLEND_DESC* result) override { *result = desc; }
    D3D11_BLEND_DESC desc;
};

class DepthStencilState final : public ID3D11DepthStencilState, public DeviceObject {
public:
    DepthStencilState(Device& device, const D3D11_DEPTH_STENCIL_DESC& desc)
        : DeviceObject(device), desc(desc) {}
    void GetDevice(ID3D11Device** result) override { giveDevice(result); }
    void GetDesc(D3D11_DEPTH_STENCIL_DESC* result) override { *result = desc; }
    D3D11_DEPTH_STENCIL_DESC desc;
};

class RasterizerState final : public ID3D11RasterizerState, public DeviceObject {
public:
    RasterizerState(Device& device, const D3D11_RASTERIZER_DESC& desc)
        : DeviceObject(device), desc(desc) {}
    void GetDevice(ID3D11Device** result) override { giveDevice(result); }
    void GetDesc(D3D11_RASTERIZER_DESC* result) override { *result = desc; }
    D3D11_RASTERIZER_DESC desc;
};

class SamplerState final : public ID3D11SamplerState, public DeviceObject {
public:
    SamplerState(Device& device, const D3D11_SAMPLER_DESC& desc, GLuint name)
        : DeviceObject(device), desc(desc), name(name) {}
    ~SamplerState() override;
    void GetDevice(ID3D11Device** result) override { giveDevice(result); }
    void GetDesc(D3D11_SAMPLER_DESC* result) override { *result = desc; }
    D3D11_SAMPLER_DESC desc;
    GLuint name;
};

// A texture unit a program reads, and the engine slots that feed it.
struct UnitUse {
    GLuint unit = 0;
    uint8_t resourceSlot = 0;
    uint8_t samplerSlot = 0;
    GLenum target = GL_TEXTURE_2D; // what the shader's sampler reads
};

// A separable program of one stage, with the units it samples.
struct StageProgram {
    GLuint program = 0;
    std::vector<UnitUse> units;
};

class VertexShader final : public ID3D11VertexShader, public DeviceObject {
public:
    VertexShader(Device& device, StageProgram program)
        : DeviceObject(device), program(std::move(program)) {}
    ~VertexShader() override;
    void GetDevice(ID3D11Device** result) override { giveDevice(result); }
    StageProgram program;
};

class PixelShader final : public ID3D11PixelShader, public DeviceObject {
public:
    PixelShader(Device& device, StageProgram program)
        : DeviceObject(device), program(std::move(program)) {}
    ~PixelShader() override;
    void GetDevice(ID3D11Device** result) override { giveDevice(result); }
    StageProgram program;
};

// One vertex attribute fed by an input layout.
struct LayoutAttribute {
    GLuint location = 0;
    GLuint slot = 0;
    GLint components = 0;
    GLenum type = 0;
    bool normalized = false;
    bool integer = false;
    GLuint offset = 0;
    GLuint divisor = 0;
};

class InputLayout final : public ID3D11InputLayout, public DeviceObject {
public:
    InputLayout(Device& device, std::vector<LayoutAttribute> attributes);
    void GetDevice(ID3D11Device** result) override { giveDevice(result); }
    std::vector<LayoutAttribute> attributes;
    uint32_t slotMask = 0;     // vertex-buffer slots the layout reads
    uint32_t locationMask = 0; // attribute locations it feeds
    GLuint slotDivisor[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
};

// A timestamp or disjoint query. OpenGL does not share query objects between contexts, so the
// name is made at the first End on the frame thread and deleted there.
class Query final : public ID3D11Query, public DeviceObject {
public:
    Query(Device& device, const D3D11_QUERY_DESC& desc) : DeviceObject(device), desc(desc) {}
    ~Query() override;
    void GetDevice(ID3D11Device** result) override { giveDevice(result); }
    UINT GetDataSize() override;
    void GetDesc(D3D11_QUERY_DESC* result) override { *result = desc; }

    D3D11_QUERY_DESC desc;
    GLuint name = 0;
    bool ended = false;
};

class Device final : public ID3D11Device {
public:
    static HRESULT create(bool windowed, ComPtr<Device>& device);
    ~Device() override;

    // Counted apart from IUnknown's count so that a child asking for its device cannot revive
    // a device that is being destroyed.
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                         ID3D11Buffer** buffer) override;
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc,
                            const D3D11_SUBRESOURCE_DATA* initialData,
                            ID3D11Texture2D** texture) override;
    HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc,
                            const D3D11_SUBRESOURCE_DATA* initialData,
                            ID3D11Texture3D** texture) override;
    HRESULT CreateRenderTargetView(ID3D11Resource* resource,
                                   const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                   ID3D11RenderTargetView** view) override;
    HRESULT CreateDepthStencilView(ID3D11Resource* resource,
                                   const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                   ID3D11DepthStencilView** view) override;
    HRESULT CreateShaderResourceView(ID3D11Resource* resource,
                                     const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                     ID3D11ShaderResourceView** view) override;
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT elementCount,
                              const void* bytecode, SIZE_T bytecodeLength,
                              ID3D11InputLayout** layout) override;
    HRESULT CreateVertexShader(const void* bytecode, SIZE_T bytecodeLength,
                               ID3D11ClassLinkage* linkage, ID3D11VertexShader** shader) override;
    HRESULT CreatePixelShader(const void* bytecode, SIZE_T bytecodeLength,
                              ID3D11ClassLinkage* linkage, ID3D11PixelShader** shader) override;
    HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) override;
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc,
                                    ID3D11DepthStencilState** state) override;
    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc,
                                  ID3D11RasterizerState** state) override;
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) override;
    HRESULT CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query) override;
    void GetImmediateContext(ID3D11DeviceContext** context) override;
    D3D_FEATURE_LEVEL GetFeatureLevel() override { return D3D_FEATURE_LEVEL_11_0; }

    const std::shared_ptr<ShareGroup>& shareGroup() const { return group; }
    ImmediateContext& immediateContext() { return *context; }
    bool presentsToWindows() { return group->provider().presentsToWindows(); }

private:
    explicit Device(std::shared_ptr<ShareGroup> group);
    HRESULT createStageProgram(const void* bytecode, SIZE_T length, uint32_t executionModel,
                               GLenum stage, StageProgram& program);
    template <class Shader, class Interface>
    HRESULT createShader(const void* bytecode, SIZE_T length, uint32_t executionModel, GLenum stage,
                         Interface** shader);

    std::shared_ptr<ShareGroup> group;
    ImmediateContext* context = nullptr;
    std::atomic<ULONG> references{1};
};

} // namespace Vantor::Platform::Gpu
