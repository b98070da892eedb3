// The state shadow measured: binds that change nothing send no OpenGL call at all.

#include "graphics/graphics_device.h"
#include "graphics/input_layouts.h"
#include "graphics/pass_program.h"
#include "graphics/render_state_presets.h"
#include "graphics/render_targets.h"
#include "platform/gpu/diagnostics.h"
#include "support/device_application.h"
#include "support/gpu_support.h"

#include <gtest/gtest.h>

namespace Vantor::Testing {
namespace {

namespace Presets = RenderStatePresets;

// What the renderer's meshes carry, for bindMesh.
struct TestMesh {
    // The mesh owns both buffers through ComPtr, so they live as long as the fixture's `mesh`
    // member.
    ComPtr<ID3D11Buffer> vertexBuffer;
    // One vertex is three floats, 3 * 4 = 12 bytes, and must match the array that SetUp uploads.
    uint32_t vertexStride = 12;
    ComPtr<ID3D11Buffer> indexBuffer;
    DXGI_FORMAT indexFormat = DXGI_FORMAT_R16_UINT;
    // A borrowed pointer: the layout belongs to InputLayouts, whose entries become null when the
    // device shuts down.
    ID3D11InputLayout* inputLayout = nullptr;
    D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
};

// Starts a device for each test and gives it one complete set of things to bind. The tests read
// glCalls() before and after some binds and judge the shadow by the difference, so nothing else
// may touch the context between the two readings.
class DeviceContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(application.start());
        target = RenderTexture(device, 16, 16, DXGI_FORMAT_R8G8B8A8_UNORM);
        // A second texture for sampling, because Direct3D does not let a draw read the texture it
        // is rendering to.
        source = RenderTexture(device, 16, 16, DXGI_FORMAT_R8G8B8A8_UNORM);
        // The corners run top left, top right, bottom right, bottom left at the edges of clip
        // space. The indices 0,1,2 and 0,2,3 make two clockwise triangles that share the diagonal,
        // so back-face culling keeps both.
        const float vertices[] = {-1, 1, 0, 1, 1, 0, 1, -1, 0, -1, -1, 0};
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        mesh.vertexBuffer = device.createVertexBuffer(sizeof(vertices), vertices);
        mesh.indexBuffer = device.createIndexBuffer(sizeof(indices), indices);
        mesh.inputLayout = InputLayouts::Pos1_Vertex;
        program = PassProgram(
            device.shaders.getVertexShader("Shaders/Core/Passthrough/Vertex/Pos1Tex1_VS.cso")
                ->shader.get(),
            device.shaders
                .getPixelShader("Shaders/Core/Passthrough/Pixel/PosHSampleTexLvlZero_PS.cso")
                ->shader.get(),
            device.rasterizerStates.get(Presets::CullBack),
            device.blendStates.get(Presets::AdditiveBlend),
            device.depthStencilStates.get(Presets::DepthDisabled));
        // Target and viewport go straight to the immediate context, not through DeviceContext, and
        // stay out of the counts because they are set once, before a test takes its first reading.
        ID3D11RenderTargetView* view = target.renderTargetView.get();
        context().immediateContext->OMSetRenderTargets(1, &view, nullptr);
        context().immediateContext->RSSetViewports(1, &device.viewport);
    }

    void TearDown() override {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, when there may be no
        // context to ask.
        if (device.context.immediateContext)
            expectNoGlError(device.context.immediateContext.get());
    }

    DeviceContext& context() { return device.context; }
    // A running total since some earlier point, so a single value means nothing; take a
    // difference.
    uint64_t glCalls() { return Platform::Gpu::glCallCount(context().immediateContext.get()); }

    // A typical draw's binds, then the draw.
    void bindAndDraw() {
        context().applyProgram(program);
        context().bindMesh(mesh);
        ID3D11ShaderResourceView* view = source.shaderResourceView.get();
        context().setPixelShaderResources(0, 1, &view);
        context().setSampler(ShaderStage::Pixel, 0, device.samplerStates.get(Presets::PointClamp));
        // The draw bypasses the shadow and must always reach OpenGL; six indices are the two
        // triangles.
        context().immediateContext->DrawIndexed(6, 0, 0);
    }

    // Declared first so that it is destroyed last: the textures and buffers below are released
    // while the application still exists. The reference `device` also needs it constructed
    // beforehand.
    DeviceTestApplication application;
    GraphicsDevice& device = application.device;
    RenderTexture target;
    RenderTexture source;
    TestMesh mesh;
    PassProgram program;
};

// The first bindAndDraw fills the shadow, and the same binds are then repeated twice. Alone they
// must add 0 calls; followed by a draw they must add 1, which also catches state work put off
// until the draw.
TEST_F(DeviceContextTest, RedundantBindsSendNoOpenGlCall) {
    bindAndDraw();
    const uint64_t beforeBinds = glCalls();
    context().applyProgram(program);
    context().bindMesh(mesh);
    ID3D11ShaderResourceView* view = source.shaderResourceView.get();
    context().setPixelShaderResources(0, 1, &view);
    context().setSampler(ShaderStage::Pixel, 0, device.samplerStates.get(Presets::PointClamp));
    EXPECT_EQ(glCalls(), beforeBinds);

    const uint64_t beforeSecondDraw = glCalls();
    bindAndDraw();
    EXPECT_EQ(glCalls() - beforeSecondDraw, 1u) << "the draw call alone";
    EXPECT_TRUE(application.loggedErrors().empty());
}

// After resetShadow() the recorded state no longer counts as known, so the very binds that were
// free in the test above must be sent in full.
TEST_F(DeviceContextTest, BindsAfterResetShadowReachOpenGlAgain) {
    bindAndDraw();
    context().resetShadow();
    EXPECT_EQ(context().rasterizerState, nullptr);
    // The first index is the shader stage, with 4 for the pixel stage, and the second is the slot.
    EXPECT_EQ(context().shaderResources[4][0], nullptr);
    const uint64_t before = glCalls();
    bindAndDraw();
    // Shaders, three states, vertex and index buffers, the texture unit: far more than the draw.
    EXPECT_GT(glCalls() - before, 20u);

    // Even a bind of the null default reaches the context after a reset.
    context().resetShadow();
    // The shadow reads null here and null is what is asked for, so comparing the pointers alone
    // would wrongly skip this bind.
    const uint64_t beforeNull = glCalls();
    context().setRasterizerState(nullptr);
    EXPECT_GT(glCalls(), beforeNull);
}

TEST_F(DeviceContextTest, ShadowFollowsEachKindOfBind) {
    ID3D11BlendState* additive = device.blendStates.get(Presets::AdditiveBlend);
    const float ones[4] = {1, 1, 1, 1};
    const float half[4] = {0.5f, 1, 1, 1};
    context().setBlendState(additive, ones, 0xFFFFFFFF);
    // Read after the first bind, so that the count covers just the bind whose factor differs.
    uint64_t before = glCalls();
    context().setBlendState(additive, half, 0xFFFFFFFF); // only the factor differs
    EXPECT_GT(glCalls(), before);
    EXPECT_EQ(context().blendFactor[0], 0.5f);
    before = glCalls();
    context().setDepthStencilState(nullptr, 3);
    context().setDepthStencilState(nullptr, 3);
    // The second of the two equal binds should cost nothing, which makes this difference the price
    // of one bind. If that is n calls, the changed reference brings the total to 2n.
    const uint64_t oneBind = glCalls() - before;
    context().setDepthStencilState(nullptr, 4); // the reference alone differs
    EXPECT_EQ(glCalls() - before, 2 * oneBind);

    // Resource slots compare one by one; any difference binds all of them.
    ID3D11ShaderResourceView* a = source.shaderResourceView.get();
    ID3D11ShaderResourceView* b = target.shaderResourceView.get();
    // Three views from slot 2 fill slots 2, 3 and 4 with a, b and a.
    ID3D11ShaderResourceView* views[3] = {a, b, a};
    context().setPixelShaderResources(2, 3, views);
    EXPECT_EQ(context().shaderResources[4][2], a);
    EXPECT_EQ(context().shaderResources[4][3], b);
    // Slots 2 and 3 keep their views and slot 4 alone changes to null, yet the call must not be
    // taken for a repeat.
    views[2] = nullptr;
    context().setPixelShaderResources(2, 3, views);
    EXPECT_EQ(context().shaderResources[4][4], nullptr);
    // Slots 2 and 3 still hold a and b at this point, so the loop shows that unbinding also clears
    // the shadow and a later bind of the same views is not skipped.
    context().unbindTargetsAndInputs();
    for (uint32_t slot = 0; slot < 7; ++slot)
        EXPECT_EQ(context().shaderResources[4][slot], nullptr);

    // Stages keep separate slots: a sampler in vertex slot 10 (stage index 0) must leave pixel
    // slot 10 (index 4) empty.
    context().setSampler(ShaderStage::Vertex, 10, device.samplerStates.get(Presets::PointWrap));
    EXPECT_NE(context().samplers[0][10], nullptr);
    EXPECT_EQ(context().samplers[4][10], nullptr);
}

} // namespace
} // namespace Vantor::Testing
