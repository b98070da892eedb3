/*
 * Filters pipeline state changes on their way to the Direct3D 11 immediate context. Each setter
 * compares the wanted values with a shadow of what was last bound, sends the call only on a
 * difference, and then updates the shadow. A separate set of unknown flags overrides the
 * comparison after resetShadow, when the shadow no longer tells what the context holds. The shadow
 * is right only while binds of shadowed state go through these methods, or are followed by
 * resetShadow.
 */
#include "graphics/device_context.h"

#include "graphics/pass_program.h"

#include <algorithm>

namespace Vantor {
namespace {

// Floats are equal when neither is less or greater than the other.
bool sameFloat(float a, float b) {
    return !(a < b) && !(a > b);
}

size_t stageIndex(ShaderStage stage) {
    return static_cast<size_t>(stage);
}

} // namespace

void DeviceContext::setBlendState(ID3D11BlendState* state, const float factor[4], uint32_t mask) {
    // Direct3D takes a null factor as 1, 1, 1, 1. Spelling it out lets the shadow hold real
    // numbers, so a null factor and an explicit factor of ones count as the same state.
    const std::array<float, 4> wanted = factor
                                            ? std::array{factor[0], factor[1], factor[2], factor[3]}
                                            : std::array{1.0f, 1.0f, 1.0f, 1.0f};
    const bool sameFactor =
        std::equal(wanted.begin(), wanted.end(), blendFactor.begin(), sameFloat);
    // The flag is tested as well as the values because null is a legal state to ask for: after a
    // reset the shadowed pointer is null too, and comparing alone would drop the bind.
    if (!unknown.blend && state == blendState && sameFactor && mask == sampleMask)
        return;
    immediateContext->OMSetBlendState(state, wanted.data(), mask);
    unknown.blend = false;
    blendState = state;
    blendFactor = wanted;
    sampleMask = mask;
}

void DeviceContext::setDepthStencilState(ID3D11DepthStencilState* state, uint32_t reference) {
    if (!unknown.depthStencil && state == depthStencilState && reference == stencilRef)
        return;
    immediateContext->OMSetDepthStencilState(state, reference);
    unknown.depthStencil = false;
    depthStencilState = state;
    stencilRef = reference;
}

void DeviceContext::setRasterizerState(ID3D11RasterizerState* state) {
    if (!unknown.rasterizer && state == rasterizerState)
        return;
    immediateContext->RSSetState(state);
    unknown.rasterizer = false;
    rasterizerState = state;
}

// Sets the five graphics stages together. A null shader is bound like any other value and switches
// its stage off, so a program without tessellation does not inherit the hull and domain shaders of
// the one before it.
void DeviceContext::setShaders(ID3D11VertexShader* vertex, ID3D11HullShader* hull,
                               ID3D11DomainShader* domain, ID3D11GeometryShader* geometry,
                               ID3D11PixelShader* pixel) {
    ID3D11DeviceContext* context = immediateContext.get();
    const auto differs = [this](ShaderStage stage, const void* wanted, const void* shadowed) {
        return unknown.shaders.test(stageIndex(stage)) || wanted != shadowed;
    };
    if (differs(ShaderStage::Vertex, vertex, vertexShader)) {
        context->VSSetShader(vertex, nullptr, 0);
        vertexShader = vertex;
    }
    if (differs(ShaderStage::Hull, hull, hullShader)) {
        context->HSSetShader(hull, nullptr, 0);
        hullShader = hull;
    }
    if (differs(ShaderStage::Domain, domain, domainShader)) {
        context->DSSetShader(domain, nullptr, 0);
        domainShader = domain;
    }
    if (differs(ShaderStage::Geometry, geometry, geometryShader)) {
        context->GSSetShader(geometry, nullptr, 0);
        geometryShader = geometry;
    }
    if (differs(ShaderStage::Pixel, pixel, pixelShader)) {
        context->PSSetShader(pixel, nullptr, 0);
        pixelShader = pixel;
    }
    // After the five comparisons each graphics stage is known: it was either bound just now or
    // already matched a known value. The compute stage was not touched, so its flag is saved and
    // put back around the reset.
    const bool computeUnknown = unknown.shaders.test(stageIndex(ShaderStage::Compute));
    unknown.shaders.reset();
    unknown.shaders.set(stageIndex(ShaderStage::Compute), computeUnknown);
}

template <class Bind>
void DeviceContext::setResources(ShaderStage stage, uint32_t start, uint32_t count,
                                 ID3D11ShaderResourceView* const* views, Bind bind) {
    if (start >= resourceSlotCount)
        return;
    // Slots past the end of the table are cut off, not reported. With 128 slots, a start of 126
    // and a count of 4, two views are bound. The subtraction cannot wrap, as start is below the
    // slot count here.
    count = std::min(count, resourceSlotCount - start);
    auto& shadow = shaderResources[stageIndex(stage)];
    auto& unknownSlots = unknown.resources[stageIndex(stage)];
    for (uint32_t i = 0; i < count; ++i) {
        // One changed slot sends the whole range in a single call. If four views are passed and
        // just slot 2 differs, all four are bound again and copied to the shadow. If the loop ends
        // without a difference, nothing is sent.
        if (unknownSlots.test(start + i) || shadow[start + i] != views[i]) {
            bind(start, count, views);
            std::copy(views, views + count, shadow.begin() + start);
            // The bind covered the whole range, so each slot in it is known again, including those
            // after the one that differed.
            for (uint32_t j = 0; j < count; ++j)
                unknownSlots.reset(start + j);
            return;
        }
    }
}

void DeviceContext::setVertexShaderResources(uint32_t count,
                                             ID3D11ShaderResourceView* const* views) {
    // The stage picks the shadow table and the lambda picks the matching context call. The two
    // must name the same stage, or the shadow would describe slots that were not bound.
    setResources(ShaderStage::Vertex, 0, count, views, [this](auto s, auto n, auto v) {
        immediateContext->VSSetShaderResources(s, n, v);
    });
}

void DeviceContext::setHullShaderResources(uint32_t count, ID3D11ShaderResourceView* const* views) {
    setResources(ShaderStage::Hull, 0, count, views, [this](auto s, auto n, auto v) {
        immediateContext->HSSetShaderResources(s, n, v);
    });
}

void DeviceContext::setDomainShaderResources(uint32_t count,
                                             ID3D11ShaderResourceView* const* views) {
    setResources(ShaderStage::Domain, 0, count, views, [this](auto s, auto n, auto v) {
        immediateContext->DSSetShaderResources(s, n, v);
    });
}

void DeviceContext::setGeometryShaderResources(uint32_t count,
                                               ID3D11ShaderResourceView* const* views) {
    setResources(ShaderStage::Geometry, 0, count, views, [this](auto s, auto n, auto v) {
        immediateContext->GSSetShaderResources(s, n, v);
    });
}

void DeviceContext::setPixelShaderResources(uint32_t startSlot, uint32_t count,
                                            ID3D11ShaderResourceView* const* views) {
    setResources(ShaderStage::Pixel, startSlot, count, views, [this](auto s, auto n, auto v) {
        immediateContext->PSSetShaderResources(s, n, v);
    });
}

void DeviceContext::setSampler(ShaderStage stage, uint32_t slot, ID3D11SamplerState* sampler) {
    if (slot >= samplerSlotCount)
        return;
    // A reference into the table, so the assignment after the switch updates the shadow itself.
    // That line is reached for each stage, as the cases only break out of the switch.
    ID3D11SamplerState*& shadow = samplers[stageIndex(stage)][slot];
    if (!unknown.samplers[stageIndex(stage)].test(slot) && shadow == sampler)
        return;
    unknown.samplers[stageIndex(stage)].reset(slot);
    ID3D11DeviceContext* context = immediateContext.get();
    switch (stage) {
    case ShaderStage::Vertex:
        context->VSSetSamplers(slot, 1, &sampler);
        break;
    case ShaderStage::Hull:
        context->HSSetSamplers(slot, 1, &sampler);
        break;
    case ShaderStage::Domain:
        context->DSSetSamplers(slot, 1, &sampler);
        break;
    case ShaderStage::Geometry:
        context->GSSetSamplers(slot, 1, &sampler);
        break;
    case ShaderStage::Pixel:
        context->PSSetSamplers(slot, 1, &sampler);
        break;
    case ShaderStage::Compute:
        context->CSSetSamplers(slot, 1, &sampler);
        break;
    }
    shadow = sampler;
}

void DeviceContext::bindMesh(ID3D11Buffer* vertices, uint32_t stride, ID3D11Buffer* indices,
                             DXGI_FORMAT format, ID3D11InputLayout* layout,
                             D3D11_PRIMITIVE_TOPOLOGY primitiveTopology) {
    ID3D11DeviceContext* context = immediateContext.get();
    // Vertex buffer slot 0 is the one used for meshes; other slots keep what they had. Each of the
    // four parts below is compared separately, so two meshes that share a layout and topology but
    // not their buffers cost two calls, not four.
    VertexBufferSlot& slot = vertexBuffers[0];
    // The stride is part of the comparison because the same buffer read with another stride is a
    // different binding.
    if (unknown.vertexBuffers.test(0) || slot.buffer != vertices || slot.stride != stride ||
        slot.offset != 0) {
        const uint32_t offset = 0;
        context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
        slot = {vertices, stride, 0};
        unknown.vertexBuffers.reset(0);
    }
    if (unknown.indexBuffer || indexBuffer != indices || indexFormat != format ||
        indexOffset != 0) {
        context->IASetIndexBuffer(indices, format, 0);
        indexBuffer = indices;
        indexFormat = format;
        indexOffset = 0;
        unknown.indexBuffer = false;
    }
    if (unknown.topology || topology != primitiveTopology) {
        context->IASetPrimitiveTopology(primitiveTopology);
        topology = primitiveTopology;
        unknown.topology = false;
    }
    if (unknown.inputLayout || inputLayout != layout) {
        context->IASetInputLayout(layout);
        inputLayout = layout;
        unknown.inputLayout = false;
    }
}

// Sends shaders and fixed-function state through the filtering setters, so switching between
// programs that share states sends only what differs. Shader resources, samplers, the mesh and
// render targets are left for the caller to bind.
void DeviceContext::applyProgram(const PassProgram& program) {
    setShaders(program.vertexShader, program.hullShader, program.domainShader,
               program.geometryShader, program.pixelShader);
    setRasterizerState(program.rasterizerState);
    setBlendState(program.blendState, program.blendFactor.data(), program.sampleMask);
    setDepthStencilState(program.depthStencilState, program.stencilRef);
}

void DeviceContext::unbindTargetsAndInputs() {
    ID3D11RenderTargetView* const noTargets[2] = {nullptr, nullptr};
    // Sent each time, since render targets have no shadow to compare with. Targets go first: a
    // texture cannot be a render target and a shader input at once, and a later pass may swap
    // these roles.
    immediateContext->OMSetRenderTargets(2, noTargets, nullptr);
    constexpr uint32_t inputSlots = 7;
    auto& pixelViews = shaderResources[stageIndex(ShaderStage::Pixel)];
    auto& unknownSlots = unknown.resources[stageIndex(ShaderStage::Pixel)];
    bool anyBound = false;
    // An unknown slot counts as bound, because its null shadow says nothing about what the context
    // holds.
    for (uint32_t slot = 0; slot < inputSlots; ++slot)
        anyBound = anyBound || unknownSlots.test(slot) || pixelViews[slot] != nullptr;
    if (!anyBound)
        return;
    ID3D11ShaderResourceView* const noViews[inputSlots] = {};
    immediateContext->PSSetShaderResources(0, inputSlots, noViews);
    std::fill(pixelViews.begin(), pixelViews.begin() + inputSlots, nullptr);
    for (uint32_t slot = 0; slot < inputSlots; ++slot)
        unknownSlots.reset(slot);
}

// Clearing the values drops pointers that may outlive their objects, as the shadow holds no
// references. Clearing alone would not be enough, since null would then look like a bound null;
// the flags set below force the next bind through.
void DeviceContext::resetShadow() {
    vertexShader = nullptr;
    hullShader = nullptr;
    domainShader = nullptr;
    geometryShader = nullptr;
    pixelShader = nullptr;
    computeShader = nullptr;
    blendState = nullptr;
    blendFactor = {};
    sampleMask = 0;
    depthStencilState = nullptr;
    stencilRef = 0;
    rasterizerState = nullptr;
    inputLayout = nullptr;
    topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    indexBuffer = nullptr;
    indexFormat = DXGI_FORMAT_UNKNOWN;
    indexOffset = 0;
    vertexBuffers = {};
    for (auto& stage : shaderResources)
        stage.fill(nullptr);
    for (auto& stage : samplers)
        stage.fill(nullptr);
    // Every flag is raised, the compute stage included. A new shadowed value needs both its reset
    // above and a flag here, otherwise a first bind of null or zero after a reset would be
    // skipped.
    unknown.shaders.set();
    unknown.blend = unknown.depthStencil = unknown.rasterizer = true;
    unknown.inputLayout = unknown.topology = unknown.indexBuffer = true;
    unknown.vertexBuffers.set();
    for (auto& stage : unknown.resources)
        stage.set();
    for (auto& stage : unknown.samplers)
        stage.set();
}

} // namespace Vantor
