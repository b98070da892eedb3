#pragma once

#include "platform/gpu/d3d11.h"

#include <array>
#include <bitset>
#include <cstdint>

namespace Vantor {

class GraphicsDevice;
class PassProfiler;
struct PassProgram;

enum class ShaderStage : uint32_t { Vertex, Hull, Domain, Geometry, Pixel, Compute };

// The immediate context with a shadow of every piece of pipeline state bound through it: a bind
// that would change nothing is not sent. Render targets, depth-stencil views, viewports and
// constant buffers are not shadowed. The shadow holds plain pointers and never adds or drops
// references; code that binds state directly on `immediateContext` calls `resetShadow` after.
class DeviceContext {
public:
    static constexpr uint32_t stageCount = 6;
    static constexpr uint32_t resourceSlotCount = D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT;
    static constexpr uint32_t samplerSlotCount = D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT;
    static constexpr uint32_t vertexBufferSlotCount = D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT;

    struct VertexBufferSlot {
        ID3D11Buffer* buffer = nullptr;
        uint32_t stride = 0;
        uint32_t offset = 0;
    };

    void setBlendState(ID3D11BlendState* state, const float factor[4], uint32_t mask);
    void setDepthStencilState(ID3D11DepthStencilState* state, uint32_t reference);
    void setRasterizerState(ID3D11RasterizerState* state);
    void setShaders(ID3D11VertexShader* vertex, ID3D11HullShader* hull, ID3D11DomainShader* domain,
                    ID3D11GeometryShader* geometry, ID3D11PixelShader* pixel);
    // Slots 0 ... count - 1 of the stage.
    void setVertexShaderResources(uint32_t count, ID3D11ShaderResourceView* const* views);
    void setHullShaderResources(uint32_t count, ID3D11ShaderResourceView* const* views);
    void setDomainShaderResources(uint32_t count, ID3D11ShaderResourceView* const* views);
    void setGeometryShaderResources(uint32_t count, ID3D11ShaderResourceView* const* views);
    void setPixelShaderResources(uint32_t startSlot, uint32_t count,
                                 ID3D11ShaderResourceView* const* views);
    void setSampler(ShaderStage stage, uint32_t slot, ID3D11SamplerState* sampler);

    // Binds a mesh: anything with the fields vertexBuffer, vertexStride, indexBuffer,
    // indexFormat, inputLayout and topology.
    template <class Mesh> void bindMesh(const Mesh& mesh) {
        bindMesh(raw(mesh.vertexBuffer), mesh.vertexStride, raw(mesh.indexBuffer), mesh.indexFormat,
                 raw(mesh.inputLayout), mesh.topology);
    }
    void bindMesh(ID3D11Buffer* vertices, uint32_t stride, ID3D11Buffer* indices,
                  DXGI_FORMAT format, ID3D11InputLayout* layout,
                  D3D11_PRIMITIVE_TOPOLOGY primitiveTopology);

    void applyProgram(const PassProgram& program);
    // Two null render targets and no depth view; pixel slots 0 ... 6 emptied when any is bound.
    void unbindTargetsAndInputs();
    // Forgets every shadowed value without calling the immediate context: the values go back to
    // null or zero and the next bind of each reaches the context, whatever it binds.
    void resetShadow();

    GraphicsDevice* owner = nullptr;
    // Times the passes drawn through this context while attached (see ProfiledScope).
    PassProfiler* profiler = nullptr;
    ComPtr<ID3D11DeviceContext> immediateContext;

    ID3D11VertexShader* vertexShader = nullptr;
    ID3D11HullShader* hullShader = nullptr;
    ID3D11DomainShader* domainShader = nullptr;
    ID3D11GeometryShader* geometryShader = nullptr;
    ID3D11PixelShader* pixelShader = nullptr;
    ID3D11ComputeShader* computeShader = nullptr;
    ID3D11BlendState* blendState = nullptr;
    std::array<float, 4> blendFactor{};
    uint32_t sampleMask = 0;
    ID3D11DepthStencilState* depthStencilState = nullptr;
    uint32_t stencilRef = 0;
    ID3D11RasterizerState* rasterizerState = nullptr;
    ID3D11InputLayout* inputLayout = nullptr;
    D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    ID3D11Buffer* indexBuffer = nullptr;
    DXGI_FORMAT indexFormat = DXGI_FORMAT_UNKNOWN;
    uint32_t indexOffset = 0;
    std::array<VertexBufferSlot, vertexBufferSlotCount> vertexBuffers{};
    std::array<std::array<ID3D11ShaderResourceView*, resourceSlotCount>, stageCount>
        shaderResources{};
    std::array<std::array<ID3D11SamplerState*, samplerSlotCount>, stageCount> samplers{};

private:
    // Shadowed values that no longer describe the context (after resetShadow).
    struct Unknown {
        std::bitset<stageCount> shaders;
        bool blend = false, depthStencil = false, rasterizer = false;
        bool inputLayout = false, topology = false, indexBuffer = false;
        std::bitset<vertexBufferSlotCount> vertexBuffers;
        std::array<std::bitset<resourceSlotCount>, stageCount> resources;
        std::array<std::bitset<samplerSlotCount>, stageCount> samplers;
    };

    template <class T> static auto* raw(const ComPtr<T>& pointer) { return pointer.get(); }
    template <class T> static T* raw(T* pointer) { return pointer; }

    // Compares `count` views from `start` with the shadow; at the first difference binds them
    // all with `bind` and copies them into the shadow.
    template <class Bind>
    void setResources(ShaderStage stage, uint32_t start, uint32_t count,
                      ID3D11ShaderResourceView* const* views, Bind bind);

    Unknown unknown;
};

} // namespace Vantor
