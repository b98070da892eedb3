/*
 * Carries out the Direct3D 11 device-context interface with OpenGL calls. Setters keep what is
 * bound in ComPtr members, so a bound object outlives the caller's own reference. What has to wait
 * for a draw is recorded in dirty flags and masks, and prepareDraw() stands between that record
 * and the draw call. The private helpers take a Stage, so one implementation can serve the
 * matching setters of six stages. Framebuffers are cached by the serial numbers of the attached
 * views, and entries must go when those views are destroyed.
 */
#pragma once

// The immediate context on OpenGL. States, shaders, constant buffers, render targets and
// viewports go to OpenGL when they are set; vertex input and texture units are resolved at the
// draw, because they depend on the input layout and on the units the bound programs read.

#include "platform/gpu/gl_objects.h"

#include <array>
#include <bitset>
#include <unordered_map>

namespace Vantor::Platform::Gpu {

class ImmediateContext final : public ID3D11DeviceContext {
public:
    ImmediateContext(Device& device, std::shared_ptr<ShareGroup> group);
    ~ImmediateContext() override;
    // Setup that can fail has its own result here, since a constructor returns none; the OpenGL
    // names below are 0 until they are made.
    bool initialize();

    // The context lives as long as its device and counts its references there.
    ULONG AddRef() override;
    ULONG Release() override;
    void GetDevice(ID3D11Device** result) override;

    void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const*, UINT) override;
    void HSSetShader(ID3D11HullShader* shader, ID3D11ClassInstance* const*, UINT) override;
    void DSSetShader(ID3D11DomainShader* shader, ID3D11ClassInstance* const*, UINT) override;
    void GSSetShader(ID3D11GeometryShader* shader, ID3D11ClassInstance* const*, UINT) override;
    void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const*, UINT) override;
    void CSSetShader(ID3D11ComputeShader* shader, ID3D11ClassInstance* const*, UINT) override;

    // The range start to start + count - 1 must fit the stage's slot array: start 2 with count 3
    // covers slots 2, 3 and 4.
    void VSSetShaderResources(UINT start, UINT count,
                              ID3D11ShaderResourceView* const* views) override;
    void HSSetShaderResources(UINT start, UINT count,
                              ID3D11ShaderResourceView* const* views) override;
    void DSSetShaderResources(UINT start, UINT count,
                              ID3D11ShaderResourceView* const* views) override;
    void GSSetShaderResources(UINT start, UINT count,
                              ID3D11ShaderResourceView* const* views) override;
    void PSSetShaderResources(UINT start, UINT count,
                              ID3D11ShaderResourceView* const* views) override;
    void CSSetShaderResources(UINT start, UINT count,
                              ID3D11ShaderResourceView* const* views) override;

    void VSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) override;
    void HSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) override;
    void DSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) override;
    void GSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) override;
    void PSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) override;
    void CSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) override;

    // These take effect when set, which is why StageBindings has dirty masks for views and
    // samplers but none for buffers.
    void VSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) override;
    void HSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) override;
    void DSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) override;
    void GSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) override;
    void PSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) override;
    void CSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) override;

    void IASetInputLayout(ID3D11InputLayout* layout) override;
    // The three arrays run in parallel, one entry per slot. The stride belongs to the binding, not
    // to the input layout, so a new buffer can change it under the same layout.
    void IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers,
                            const UINT* strides, const UINT* offsets) override;
    void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) override;
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override;

    void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                            ID3D11DepthStencilView* depthStencilView) override;
    // In Direct3D 11 a null blendFactor stands for all ones, the value the member also starts
    // with.
    void OMSetBlendState(ID3D11BlendState* state, const FLOAT blendFactor[4],
                         UINT sampleMask) override;
    void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) override;
    void RSSetState(ID3D11RasterizerState* state) override;
    void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) override;
    void RSSetScissorRects(UINT count, const D3D11_RECT* rects) override;

    void ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT color[4]) override;
    void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT clearFlags, FLOAT depth,
                               UINT8 stencil) override;

    void Draw(UINT vertexCount, UINT startVertex) override;
    // startIndex counts indices, not bytes, and baseVertex is added to each index read: index 5
    // with baseVertex 100 fetches vertex 105.
    void DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex) override;
    void DrawIndexedInstanced(UINT indexCountPerInstance, UINT instanceCount, UINT startIndex,
                              INT baseVertex, UINT startInstance) override;

    // A dynamic buffer is mapped to its cpuCopy, so what the caller writes reaches OpenGL only at
    // Unmap; a draw issued in between cannot see it.
    HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP mapType, UINT mapFlags,
                D3D11_MAPPED_SUBRESOURCE* mapped) override;
    void Unmap(ID3D11Resource* resource, UINT subresource) override;
    // Subresources count mips first, then layers: with 4 mips, subresource 6 is mip 2 of layer 1.
    void UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box,
                           const void* data, UINT rowPitch, UINT depthPitch) override;
    void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override;
    void CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x,
                               UINT y, UINT z, ID3D11Resource* source, UINT sourceSubresource,
                               const D3D11_BOX* sourceBox) override;
    void GenerateMips(ID3D11ShaderResourceView* view) override;
    void Begin(ID3D11Asynchronous* query) override;
    // A timestamp query has no Begin in Direct3D 11; End alone marks it, and the OpenGL query name
    // is made at the first End.
    void End(ID3D11Asynchronous* query) override;
    HRESULT GetData(ID3D11Asynchronous* query, void* data, UINT dataSize, UINT flags) override;
    void ClearState() override;
    void Flush() override;
    // Returns once every command issued so far has executed.
    void finish();

    // Copies `backBuffer` to the window, flipped so its top row is at the top, and swaps.
    void presentToWindow(const TextureStorage& backBuffer, SDL_Window* window, int interval);

    // OpenGL calls issued by this context so far.
    uint64_t glCallCount() const { return glCalls; }
    // The first error OpenGL recorded since the last call.
    uint32_t takeGlError();

private:
    // The values index `stages`, and StageCount sizes it, so a new stage must go before
    // StageCount.
    enum Stage { Vertex, Hull, Domain, Geometry, Pixel, Compute, StageCount };

    struct StageBindings {
        // Points into the shader object that `shader` holds, so the two must change together;
        // releasing the shader alone would leave this dangling.
        const StageProgram* program = nullptr;
        ComPtr<ID3D11DeviceChild> shader;
        bool programChanged = true;
        std::array<ComPtr<ShaderResourceView>, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT> views;
        std::array<ComPtr<SamplerState>, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT> samplers;
        std::array<ComPtr<Buffer>, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT> buffers;
        // One bit per slot. Direct3D 11 has 128 resource slots, too many for an integer mask,
        // while the 16 sampler slots fit in 32 bits.
        std::bitset<D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT> dirtyViews;
        uint32_t dirtySamplers = 0;
    };

    struct VertexBufferBinding {
        ComPtr<Buffer> buffer;
        UINT stride = 0;
        UINT offset = 0;
    };

    // Position counts: the same view at target 0 and at target 1 gives different keys. An entry
    // not filled in stays 0.
    struct FramebufferKey {
        std::array<uint64_t, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT> colour{};
        uint64_t depth = 0;
        bool operator==(const FramebufferKey&) const = default;
    };
    struct FramebufferKeyHash {
        // Must depend only on what operator== compares, or equal keys could miss each other in the
        // map.
        size_t operator()(const FramebufferKey& key) const;
    };

    // Counts the call, then passes its result through unchanged, void included. A call made
    // without this wrapper is missing from glCallCount().
    template <class F, class... Args> decltype(auto) gl(F function, Args... arguments) {
        ++glCalls;
        return function(arguments...);
    }

    // OpenGL calls act on the context current on the calling thread, so this has to succeed before
    // any are issued.
    bool bind() { return group->bindThisThread(); }
    // The program is passed beside the shader because the ID3D11DeviceChild interface gives no
    // access to it.
    void setShader(Stage stage, ID3D11DeviceChild* shader, const StageProgram* program);
    void setViews(Stage stage, UINT start, UINT count, ID3D11ShaderResourceView* const* views);
    void setSamplers(Stage stage, UINT start, UINT count, ID3D11SamplerState* const* samplers);
    void setConstantBuffers(Stage stage, UINT start, UINT count, ID3D11Buffer* const* buffers);

    void applyBlendState();
    void applyDepthStencilState();
    void applyRasterizerState();
    bool prepareDraw();
    void applyInputLayout();
    void applyVertexBuffers();
    void applyTextureUnits(StageBindings& stage);
    GLuint framebufferFor(const FramebufferKey& key, RenderTargetView* const* colour,
                          UINT colourCount, DepthStencilView* depth);
    void dropFramebuffersOfDestroyedViews();
    // OpenGL clears obey the write masks, Direct3D clears do not, so `clear` has to run with the
    // masks of the chosen planes open. The `auto` parameter makes this a template, whose
    // definition must be visible where it is called.
    void withClearMasksOpen(bool colour, bool depth, bool stencil, const auto& clear);
    void copySubresource(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y,
                         UINT z, ID3D11Resource* source, UINT sourceSubresource,
                         const D3D11_BOX* box);

    // A plain reference, since the context's references are counted on the device; a counted one
    // would keep the device alive from within.
    Device& owner;
    std::shared_ptr<ShareGroup> group;
    uint64_t glCalls = 0;

    GLuint pipeline = 0;
    GLuint vertexArray = 0;
    GLuint defaultSampler = 0;
    // An integer texture is incomplete in OpenGL under a linear filter, whatever sampler state the
    // engine has bound.
    GLuint unfilteredSampler = 0;
    std::unordered_map<FramebufferKey, GLuint, FramebufferKeyHash> framebuffers;
    // Serials of views that have ended; dropFramebuffersOfDestroyedViews() matches them against
    // the keys of `framebuffers`.
    std::vector<uint64_t> destroyedViews;

    std::array<StageBindings, StageCount> stages;

    ComPtr<InputLayout> inputLayout;
    bool inputLayoutDirty = true;
    // One bit per attribute location, comparable with InputLayout::locationMask: going from 0b0111
    // to 0b0101 leaves only location 1 to disable.
    uint32_t enabledLocations = 0;
    std::array<VertexBufferBinding, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT> vertexBuffers;
    // One bit per slot; the 32 vertex-buffer slots of Direct3D 11 fill the mask exactly.
    uint32_t dirtyVertexBuffers = 0;
    ComPtr<Buffer> indexBuffer;
    GLenum indexType = GL_UNSIGNED_SHORT;
    // Bytes per index, which must change together with indexType. The first index of a draw lies
    // at indexOffset + startIndex * indexSize: offset 64, start 10 and size 2 give byte 84.
    UINT indexSize = 2;
    UINT indexOffset = 0;
    bool indexBufferDirty = true;
    D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;

    std::array<ComPtr<RenderTargetView>, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT> renderTargets;
    ComPtr<DepthStencilView> depthStencil;
    GLuint boundFramebuffer = 0;

    // Null here, as for the depth-stencil and rasterizer states below, means the Direct3D default
    // state, not the absence of one.
    ComPtr<BlendState> blendState;
    std::array<FLOAT, 4> blendFactor{1, 1, 1, 1};
    UINT sampleMask = D3D11_DEFAULT_SAMPLE_MASK;
    ComPtr<DepthStencilState> depthStencilState;
    UINT stencilRef = 0;
    ComPtr<RasterizerState> rasterizerState;
};

} // namespace Vantor::Platform::Gpu
