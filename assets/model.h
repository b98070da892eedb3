#pragma once

#include "assets/model_drawing.h"
#include "assets/renderable.h"
#include "assets/vertex_formats.h"
#include "graphics/device_context.h"
#include "graphics/pass_program.h"
#include "graphics/texture_cache.h"
#include "platform/gpu/d3d11.h"
#include "platform/math/types.h"
#include "simulation/animation_data.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Vantor {

class GraphicsDevice;

// The GPU side of a model. Copying a mesh takes a reference of its own to each buffer; the
// index buffer is declared last so that it is released first.
struct Mesh {
    ComPtr<ID3D11Buffer> vertexBuffer;
    uint32_t vertexStride = 0;
    uint16_t meshId = 0;
    ComPtr<ID3D11Buffer> indexBuffer;
    DXGI_FORMAT indexFormat = DXGI_FORMAT_UNKNOWN;
    ID3D11InputLayout* inputLayout = nullptr;
    D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
};

// One drawable part of a model: its index range, the programs that draw it, its textures per
// shader stage and its material constants.
struct MaterialGroup {
    static constexpr size_t pixelStage = static_cast<size_t>(ShaderStage::Pixel);

    // Replaces the program list and keeps programCount in step.
    void setPrograms(std::vector<const PassProgram*> list);
    std::vector<TextureBinding>& pixelTextures() { return textures[pixelStage]; }
    const std::vector<TextureBinding>& pixelTextures() const { return textures[pixelStage]; }

    std::vector<const PassProgram*> programs;
    const PassProgram* shadowProgram = nullptr;
    // Vertex, hull, domain, geometry, pixel, compute; each bound from slot 0 of its stage.
    std::array<std::vector<TextureBinding>, 6> textures;
    std::array<float4, 7> materialConstants{
        float4{0, 0, 0, 1}, float4{0, 0, 0, 0}, float4{0, 0, 0, 0}, float4{1, 0, 0, 0},
        float4{0, 1, 0, 0}, float4{0, 0, 1, 0}, float4{0, 0, 0, 1}};
    uint32_t subsetId = 0;
    uint32_t baseVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t startIndex = 0;
    uint32_t indexCount = 0;
    uint32_t programCount = 0;
    bool deferred = true;
    bool enabled = true;
};

// The next ids of the two process-wide mesh-id counters: 1 first, wrapping after 65535. Safe
// from any thread.
uint16_t nextStaticMeshId();
uint16_t nextSkinnedMeshId();

// Key layouts of the render queues: the bit positions of the fixed fields and of the distance.
namespace QueueKeys {
inline constexpr uint64_t deferredBit = uint64_t{1} << 62;
inline constexpr uint64_t forwardBit = uint64_t{1} << 61;
inline constexpr uint64_t shadowBit = uint64_t{1} << 60;
inline constexpr unsigned programShift = 41;         // deferred and shadow high word
inline constexpr unsigned textureShift = 25;         // deferred and shadow high word
inline constexpr unsigned meshShift = 9;             // deferred and shadow high word
inline constexpr unsigned forwardProgramShift = 9;   // forward high word
inline constexpr unsigned forwardTextureShift = 47;  // forward low word
inline constexpr unsigned forwardMeshShift = 31;     // forward low word
inline constexpr unsigned distanceShift = 31;        // deferred and shadow low word
inline constexpr unsigned forwardDistanceShift = 25; // forward high word
} // namespace QueueKeys

class BaseModel : public IRenderable {
public:
    BaseModel();
    ~BaseModel() override = default;

    void renderGBuffer(DeviceContext&, EntityRecord&, const RenderView&) override {}
    void renderBackground(DeviceContext&, EntityRecord&, const RenderView&) override {}
    void renderForward(DeviceContext&, EntityRecord&, const RenderView&) override {}
    void renderShadow(DeviceContext&, EntityRecord&, const RenderView&, const Matrix4x4&) override {
    }
    void enqueue(RenderQueue& deferredQueue, RenderQueue& backgroundQueue,
                 RenderQueue& forwardQueue, uint32_t distance, uint32_t index) override;
    void enqueueShadow(RenderQueue& shadowQueue, uint32_t distance, uint32_t index) override;
    virtual uint32_t vertexCount() const = 0;

    // Derives the three queue keys from the first group of each kind; run after any change of
    // programs, shadow programs, pixel textures or deferred flags.
    void rebuildKeys();
    // Stores loaded indices: 32-bit when there are 65535 or more of them or when one of them
    // does not fit in 16 bits, otherwise narrowed to 16 bits.
    void setIndices(const std::vector<uint32_t>& indices);
    void setMaterialGroups(std::vector<MaterialGroup> groups);

    Mesh mesh;
    std::vector<MaterialGroup> materialGroups;
    uint32_t materialGroupCount = 0;
    std::vector<uint16_t> indices16;
    std::vector<uint32_t> indices32;
    QueueKey deferredKey;
    QueueKey forwardKey;
    QueueKey shadowKey;
    bool inDeferredQueue = false;
    bool inForwardQueue = false;
    bool castsShadow = false;

protected:
    // Creates the index buffer from whichever index array is filled; leaves it alone when both
    // are empty.
    void createIndexBuffer(GraphicsDevice& device);
};

template <class V> class BasicModel : public BaseModel {
public:
    using Vertex = V;

    BasicModel() = default;
    // Shares the source's GPU buffers (with references of its own) and copies its arrays and
    // material groups, which can then be changed without touching the source.
    BasicModel(const BasicModel&) = default;
    BasicModel& operator=(const BasicModel&) = default;

    void renderGBuffer(DeviceContext& context, EntityRecord& entity,
                       const RenderView& view) override {
        drawModel(context, entity, view, *this, true);
    }
    void renderForward(DeviceContext& context, EntityRecord& entity,
                       const RenderView& view) override {
        drawModel(context, entity, view, *this, false);
    }
    void renderShadow(DeviceContext& context, EntityRecord& entity, const RenderView&,
                      const Matrix4x4& lightViewProjection) override {
        drawModelShadow(context, entity, lightViewProjection, *this);
    }
    uint32_t vertexCount() const override { return static_cast<uint32_t>(vertices.size()); }

    // One group over all of the given geometry with the default constants, then the buffers.
    void createFromGeometry(const std::vector<V>& source, const std::vector<uint16_t>& indices,
                            GraphicsDevice& device);
    void createBuffers(GraphicsDevice& device);

    std::vector<V> vertices;

protected:
    virtual uint16_t nextMeshId() const { return nextStaticMeshId(); }
};

template <class V> class SkinnedModel : public BasicModel<V> {
public:
    SkinnedModel() = default;
    SkinnedModel(const SkinnedModel&) = default;
    SkinnedModel& operator=(const SkinnedModel&) = default;

    void renderGBuffer(DeviceContext& context, EntityRecord& entity,
                       const RenderView& view) override {
        drawSkinnedModel(context, entity, view, *this, true);
    }
    void renderForward(DeviceContext& context, EntityRecord& entity,
                       const RenderView& view) override {
        drawSkinnedModel(context, entity, view, *this, false);
    }
    void renderShadow(DeviceContext& context, EntityRecord& entity, const RenderView&,
                      const Matrix4x4& lightViewProjection) override {
        drawSkinnedModelShadow(context, entity, lightViewProjection, *this);
    }

    // Reads a skinned model and its skeleton and clips from the engine's text model format;
    // texture names are prefixed with textureDirectory. Defined for skinned vertices only.
    void loadFromM3D(GraphicsDevice& device, const std::wstring& textureDirectory,
                     const std::string& path = "Assets/Models/soldier.m3d");

    AnimationData animationData;

protected:
    uint16_t nextMeshId() const override { return nextSkinnedMeshId(); }
};

template <>
void SkinnedModel<Pos1Norm1Tex1Tan1Skinned_Vertex>::loadFromM3D(
    GraphicsDevice& device, const std::wstring& textureDirectory, const std::string& path);

extern template class BasicModel<Pos1_Vertex>;
extern template class BasicModel<Pos1Tex1_Vertex>;
extern template class BasicModel<Pos1Norm1Tex1Tan1_Vertex>;
extern template class BasicModel<Pos1Norm1Tex1Tan1Skinned_Vertex>;
extern template class SkinnedModel<Pos1Norm1Tex1Tan1Skinned_Vertex>;

} // namespace Vantor
