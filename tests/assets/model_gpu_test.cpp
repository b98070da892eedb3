// Models on a real device: buffers from the CPU copies, shared buffers of copies, the index
// formats and the shared full-screen quad.

#include "assets/model.h"
#include "assets/procedural_models.h"
#include "graphics/graphics_device.h"
#include "graphics/input_layouts.h"
#include "support/device_application.h"

#include <gtest/gtest.h>

#include <thread>

namespace Vantor::Testing {
namespace {

// Every test here also requires a log without errors, because TearDown checks it after the body
// has run. A failed start in SetUp is fatal, so GoogleTest skips the body instead of using a
// device that is not there.
class ModelGpuTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(application.start()); }
    void TearDown() override { EXPECT_TRUE(application.loggedErrors().empty()); }

    UINT byteWidth(ID3D11Buffer* buffer) {
        D3D11_BUFFER_DESC desc{};
        buffer->GetDesc(&desc);
        return desc.ByteWidth;
    }

    DeviceTestApplication application;
    // Must stay below application: members are initialised in declaration order and this reference
    // binds to a part of it.
    GraphicsDevice& device = application.device;
};

TEST_F(ModelGpuTest, ABoxIsOneGroupOverItsGeometry) {
    BasicModel<Pos1Norm1Tex1Tan1_Vertex> box;
    createBox(device, box, 2, 4, 6);
    ASSERT_EQ(box.materialGroupCount, 1u);
    ASSERT_EQ(box.materialGroups.size(), 1u);
    const MaterialGroup& g = box.materialGroups[0];
    EXPECT_EQ(g.vertexCount, 24u);
    EXPECT_EQ(g.indexCount, 36u);
    EXPECT_EQ(g.startIndex, 0u);
    EXPECT_EQ(g.baseVertex, 0u);
    EXPECT_TRUE(g.programs.empty());
    EXPECT_EQ(box.vertexCount(), 24u);
    // The box is centred on the origin, so a depth of 6 puts the first face at z = -3.
    EXPECT_EQ(box.vertices[0].position.z, -3.0f);
    ASSERT_TRUE(box.mesh.vertexBuffer && box.mesh.indexBuffer);
    // One vertex is 12 bytes of position, 12 of normal, 8 of texture coordinates and 16 of
    // tangent, 48 in all.
    EXPECT_EQ(byteWidth(box.mesh.vertexBuffer.get()), 24u * 48u);
    EXPECT_EQ(byteWidth(box.mesh.indexBuffer.get()), 36u * 2u);
    EXPECT_EQ(box.mesh.vertexStride, 48u);
    EXPECT_EQ(box.mesh.indexFormat, DXGI_FORMAT_R16_UINT);
    EXPECT_EQ(box.mesh.inputLayout, InputLayouts::Pos1Norm1Tex1Tan1_Vertex);
    EXPECT_EQ(box.mesh.topology, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    // 0 is the id of a mesh whose buffers were never made, so a finished one must differ from it.
    EXPECT_NE(box.mesh.meshId, 0);

    BasicModel<Pos1Norm1Tex1Tan1_Vertex> sphere, quad;
    createSphere(device, sphere);
    createQuad(device, quad);
    // The sphere has 1740 triangles, two fans of 30 and 28 bands of 60, which makes 5220 indices.
    EXPECT_EQ(sphere.materialGroups.at(0).indexCount, 5220u);
    EXPECT_EQ(quad.materialGroups.at(0).indexCount, 6u);
    EXPECT_NE(sphere.mesh.meshId, box.mesh.meshId);
}

TEST_F(ModelGpuTest, CopiesShareBuffersWithReferencesOfTheirOwn) {
    // Held by pointer so that the source can be destroyed in the middle of the test while a copy
    // lives on.
    auto source = std::make_unique<BasicModel<Pos1Norm1Tex1Tan1_Vertex>>();
    createBox(device, *source, 1, 1, 1);
    ID3D11Buffer* vertices = source->mesh.vertexBuffer.get();
    ID3D11Buffer* indices = source->mesh.indexBuffer.get();
    // Only the change against this starting count is compared, so it does not matter how many
    // references exist already.
    const ULONG vertexReferences = vertices->referenceCount();
    {
        BasicModel<Pos1Norm1Tex1Tan1_Vertex> copy(*source);
        EXPECT_EQ(copy.mesh.vertexBuffer.get(), vertices);
        EXPECT_EQ(copy.mesh.indexBuffer.get(), indices);
        EXPECT_EQ(copy.mesh.meshId, source->mesh.meshId);
        EXPECT_EQ(vertices->referenceCount(), vertexReferences + 1);
        // Buffers are shared but material groups are not: a write to the copy's constants must
        // leave the source at its default of 0.
        copy.materialGroups[0].materialConstants[0] = {1, 0, 0, 1};
        EXPECT_EQ(source->materialGroups[0].materialConstants[0].x, 0.0f);
    }
    EXPECT_EQ(vertices->referenceCount(), vertexReferences);

    // The copy keeps the buffers alive after its source is gone.
    BasicModel<Pos1Norm1Tex1Tan1_Vertex> survivor(*source);
    source.reset();
    EXPECT_EQ(byteWidth(survivor.mesh.vertexBuffer.get()), 24u * 48u);

    // The skinned model has to copy its animation data along with the shared buffers.
    SkinnedModel<Pos1Norm1Tex1Tan1Skinned_Vertex> skinned;
    skinned.vertices.resize(3);
    skinned.setIndices({0, 1, 2});
    skinned.animationData.parents = {-1};
    skinned.createBuffers(device);
    SkinnedModel<Pos1Norm1Tex1Tan1Skinned_Vertex> skinnedCopy(skinned);
    EXPECT_EQ(skinnedCopy.mesh.vertexBuffer, skinned.mesh.vertexBuffer);
    EXPECT_EQ(skinnedCopy.animationData.parents, skinned.animationData.parents);
}

TEST_F(ModelGpuTest, IndexBuffersTakeTheWidthOfTheirIndices) {
    // The two counts sit on either side of the switch to 32 bits. The index values stay at 2 or
    // below, so the count alone decides: 65534 indices take 131068 bytes, 65535 take 262140.
    for (const size_t count : {size_t{65534}, size_t{65535}}) {
        SCOPED_TRACE(count);
        BasicModel<Pos1_Vertex> model;
        model.vertices.resize(3);
        std::vector<uint32_t> indices(count);
        for (size_t i = 0; i < count; ++i)
            indices[i] = static_cast<uint32_t>(i % 3);
        model.setIndices(indices);
        model.createBuffers(device);
        const bool wide = count == 65535;
        EXPECT_EQ(model.mesh.indexFormat, wide ? DXGI_FORMAT_R32_UINT : DXGI_FORMAT_R16_UINT);
        EXPECT_EQ(byteWidth(model.mesh.indexBuffer.get()), count * (wide ? 4 : 2));
        EXPECT_EQ(model.mesh.vertexStride, 12u);
    }
}

TEST_F(ModelGpuTest, BuffersAreLeftAloneWithoutData) {
    BasicModel<Pos1_Vertex> model;
    // A new mesh starts with this fixed layout whatever its vertex type is.
    EXPECT_EQ(model.mesh.inputLayout, InputLayouts::Pos1Norm1Tex1_Vertex);
    model.createBuffers(device);
    EXPECT_FALSE(model.mesh.vertexBuffer || model.mesh.indexBuffer);
    EXPECT_EQ(model.mesh.meshId, 0);
    EXPECT_EQ(model.mesh.indexFormat, DXGI_FORMAT_UNKNOWN);
}

TEST_F(ModelGpuTest, StaticAndSkinnedModelsCountMeshIdsApart) {
    BasicModel<Pos1_Vertex> first, second;
    SkinnedModel<Pos1Norm1Tex1Tan1Skinned_Vertex> skinned;
    first.vertices.resize(1);
    second.vertices.resize(1);
    skinned.vertices.resize(1);
    first.createBuffers(device);
    // Made between the two static models on purpose: with one shared counter the second static id
    // would be two above the first, not one. Vertices alone are enough for an id to be given.
    skinned.createBuffers(device);
    second.createBuffers(device);
    EXPECT_EQ(second.mesh.meshId, first.mesh.meshId + 1);
    EXPECT_NE(skinned.mesh.meshId, 0);
}

TEST_F(ModelGpuTest, ConcurrentFirstUsesBuildOneFullScreenQuad) {
    const BasicModel<Pos1_Vertex>* seen[2] = {};
    // Each thread writes its own element of seen, and the join comes before the comparison, so the
    // only contended work is the building of the quad.
    std::thread other([&] { seen[0] = &fullScreenQuad(device); });
    seen[1] = &fullScreenQuad(device);
    other.join();
    EXPECT_EQ(seen[0], seen[1]);
    const BasicModel<Pos1_Vertex>& quad = fullScreenQuad(device);
    ASSERT_EQ(quad.materialGroups.size(), 1u);
    EXPECT_EQ(quad.vertices.size(), 4u);
    EXPECT_EQ(quad.indices16, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(quad.mesh.inputLayout, InputLayouts::Pos1_Vertex);
    EXPECT_EQ(quad.mesh.vertexStride, 12u);
    EXPECT_TRUE(quad.mesh.vertexBuffer && quad.mesh.indexBuffer);

    BasicModel<Pos1Norm1Tex1Tan1_Vertex> source;
    createQuad(device, source);
    BasicModel<Pos1Tex1_Vertex> sun;
    toPositionTexCoord(device, sun, source);
    EXPECT_EQ(sun.mesh.inputLayout, InputLayouts::Pos1Tex1_Vertex);
    // Corner 2 of the quad is x = 1, y = 1 with u = 1, so these two values show that position and
    // texture coordinates both survive the conversion.
    EXPECT_EQ(sun.vertices[2].texCoord.x, 1.0f);
    EXPECT_EQ(sun.vertices[2].position.y, 1.0f);
}

} // namespace
} // namespace Vantor::Testing
