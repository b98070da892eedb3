// A full-screen quad through each passthrough shader, with what its callers rely on.

#include "graphics/graphics_device.h"
#include "graphics/input_layouts.h"
#include "graphics/pass_program.h"
#include "graphics/render_state_presets.h"
#include "graphics/render_targets.h"
#include "support/device_application.h"
#include "support/gpu_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Vantor::Testing {
namespace {

namespace Presets = RenderStatePresets;
using Colour = std::array<float, 4>;

// The per-view constants as the shaders read them (row-major matrices, 240 bytes).
struct alignas(16) TestViewConstants {
    float inverseView[16];
    float inverseProjection[16];
    float textureProjection[16];
    float depthScale, depthOffset, inverseWidth, inverseHeight;
    float cameraPosition[3];
    float frameTime;
    uint32_t environmentMipLevel;
    float verticalFieldOfView;
    // Fills the last 16-byte row: 224 bytes come before environmentMipLevel, and 4 + 4 + 8 more
    // make 240.
    float padding[2];
};
// Stops the build when a member is added or resized, which would move the later ones away from
// where the shaders read them.
static_assert(sizeof(TestViewConstants) == 240);

// Draws one quad over a small float target and compares the pixels read back with what went in.
// SetUp makes the target, the quad and the source texture; a test calls drawQuad and then looks at
// the result through pixels or expectSourceCopied.
class PassthroughTest : public ::testing::Test {
protected:
    // The target and level 0 of the source share this size, so texel (x, y) belongs to pixel (x,
    // y).
    static constexpr UINT size = 16;
    static constexpr const char* vertexFolder = "Shaders/Core/Passthrough/Vertex/";
    static constexpr const char* pixelFolder = "Shaders/Core/Passthrough/Pixel/";

    void SetUp() override {
        ASSERT_TRUE(application.start());
        // Float channels hold the source values, which go up to 255, exactly and without clamping,
        // so the copy can be compared for equality.
        target = RenderTexture(device, size, size, DXGI_FORMAT_R32G32B32A32_FLOAT);
        // Corners in clockwise order from the top left. Both triangles in the index list keep that
        // winding, which the CullBack state in drawQuad lets through.
        const float vertices[] = {-1, 1, 0, 1, 1, 0, 1, -1, 0, -1, -1, 0};
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        quadVertices = device.createVertexBuffer(sizeof(vertices), vertices);
        quadIndices = device.createIndexBuffer(sizeof(indices), indices);
        // A source with a different value in every texel, and a second mip of its own.
        std::vector<float> texels(size * size * 4);
        for (UINT i = 0; i < size * size; ++i)
            texels[i * 4 + 0] = float(i), texels[i * 4 + 1] = float(i % size),
                           texels[i * 4 + 2] = float(i / size), texels[i * 4 + 3] = 1;
        // The second level is 8 x 8: 64 texels of 4 floats are 256 values, the same number as size
        // * size. Alpha is 1 throughout level 0, so a read from this level shows up in any texel.
        std::vector<float> mip1(size * size, 99.0f);
        D3D11_TEXTURE2D_DESC desc;
        desc.Width = desc.Height = size;
        desc.MipLevels = 2;
        desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        const D3D11_SUBRESOURCE_DATA data[2] = {{texels.data(), 0, 0}, {mip1.data(), 0, 0}};
        source = device.createShaderResourceView(device.createTexture2D(desc, data).get(), nullptr);
        expected = texels;
    }

    void TearDown() override {
        // The context is null if the application did not start, and GoogleTest runs TearDown even
        // after a fatal failure in SetUp.
        if (device.context.immediateContext)
            expectNoGlError(device.context.immediateContext.get());
    }

    ID3D11DeviceContext* immediate() { return device.context.immediateContext.get(); }

    // The vertex shader is named relative to vertexFolder, while the pixel shader needs its whole
    // path, because some tests use shaders from another folder. Without a depthPreset the program
    // gets a null depth-stencil state.
    void drawQuad(const std::string& vertexShader, const std::string& pixelShader,
                  ID3D11ShaderResourceView* input, ID3D11DepthStencilView* depth = nullptr,
                  const D3D11_DEPTH_STENCIL_DESC* depthPreset = nullptr) {
        ID3D11RenderTargetView* view = target.renderTargetView.get();
        immediate()->OMSetRenderTargets(1, &view, depth);
        D3D11_VIEWPORT viewport{0, 0, float(size), float(size), 0, 1};
        immediate()->RSSetViewports(1, &viewport);
        PassProgram program(
            device.shaders.getVertexShader(vertexFolder + vertexShader)->shader.get(),
            device.shaders.getPixelShader(pixelShader)->shader.get(),
            device.rasterizerStates.get(Presets::CullBack), nullptr,
            depthPreset ? device.depthStencilStates.get(*depthPreset) : nullptr);
        device.context.applyProgram(program);
        device.context.bindMesh(quadVertices.get(), 12, quadIndices.get(), DXGI_FORMAT_R16_UINT,
                                InputLayouts::Pos1_Vertex, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        device.context.setPixelShaderResources(0, 1, &input);
        // Point filtering returns one texel unblended, so a sampling shader can be held to the
        // same exact comparison as a loading one.
        device.context.setSampler(ShaderStage::Pixel, 0,
                                  device.samplerStates.get(Presets::PointClamp));
        immediate()->DrawIndexed(6, 0, 0);
        // Each call binds its own target, program and inputs, so nothing has to stay bound between
        // draws or while pixels reads the target back.
        device.context.unbindTargetsAndInputs();
    }

    std::vector<Colour> pixels() {
        ComPtr<ID3D11Resource> resource;
        target.renderTargetView->GetResource(resource.put());
        return readFloatTexture(device.device.get(), immediate(),
                                static_cast<ID3D11Texture2D*>(resource.get()));
    }

    // Compares exactly, channel by channel. A mismatch leaves this helper at once, but the calling
    // test goes on, since ASSERT_EQ returns only from the function it stands in.
    void expectSourceCopied(const char* what) {
        const auto read = pixels();
        for (UINT i = 0; i < size * size; ++i)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(read[i][c], expected[i * 4 + c]) << what << ", texel " << i;
    }

    // Call this before drawQuad, which binds no constants of its own. The same buffer goes to slot
    // 11 of the vertex and the pixel stage.
    void setViewConstants(const TestViewConstants& constants) {
        auto& buffer = device.constantBuffer<TestViewConstants>();
        buffer.data = constants;
        buffer.update(device.context);
        ID3D11Buffer* raw = buffer.buffer.get();
        immediate()->VSSetConstantBuffers(11, 1, &raw);
        immediate()->PSSetConstantBuffers(11, 1, &raw);
    }

    DeviceTestApplication application;
    // Refers into application, which therefore has to be declared first. That order also destroys
    // the textures and buffers below before the device they came from.
    GraphicsDevice& device = application.device;
    RenderTexture target;
    ComPtr<ID3D11Buffer> quadVertices;
    ComPtr<ID3D11Buffer> quadIndices;
    ComPtr<ID3D11ShaderResourceView> source;
    std::vector<float> expected;
};

TEST_F(PassthroughTest, LoadingPixelShaderCopiesTexelsAtTheirOwnPositions) {
    drawQuad("Pos1_VS.cso", std::string(pixelFolder) + "PosHLoadTex_PS.cso", source.get());
    expectSourceCopied("Pos1_VS with PosHLoadTex_PS");
    // The far-plane quad draws through a less-equal test against a cleared depth buffer.
    drawQuad("Pos1MaxZ_VS.cso", std::string(pixelFolder) + "PosHLoadTex_PS.cso", source.get());
    expectSourceCopied("Pos1MaxZ_VS with PosHLoadTex_PS");
}

TEST_F(PassthroughTest, SamplingPixelShaderReadsLevelZeroAcrossTheTarget) {
    drawQuad("Pos1Tex1_VS.cso", std::string(pixelFolder) + "PosHSampleTexLvlZero_PS.cso",
             source.get());
    expectSourceCopied("Pos1Tex1_VS with PosHSampleTexLvlZero_PS");
}

TEST_F(PassthroughTest, MaxZQuadLiesOnTheFarPlane) {
    DepthTexture depth(device, size, size, DXGI_FORMAT_D32_FLOAT);
    const float black[4] = {0, 0, 0, 0};
    // The first round passes if the quad's depth is at most 1, the second rejects it if the depth
    // is above 0.999, so the two together pin it to the far plane.
    for (float cleared : {1.0f, 0.999f}) {
        immediate()->ClearRenderTargetView(target.renderTargetView.get(), black);
        immediate()->ClearDepthStencilView(depth.depthStencilView.get(), D3D11_CLEAR_DEPTH, cleared,
                                           0);
        drawQuad("Pos1MaxZ_VS.cso", std::string(pixelFolder) + "PosHLoadTex_PS.cso", source.get(),
                 depth.depthStencilView.get(), &Presets::DepthLessEqualNoWrite);
        // Index size + 3 is the pixel in column 3 of row 1. Its alpha is 1 in the source and 0 in
        // the clear colour, which tells drawn from rejected.
        EXPECT_EQ(pixels()[size + 3][3], cleared == 1.0f ? 1.0f : 0.0f) << "depth " << cleared;
    }
}

TEST_F(PassthroughTest, ViewRayRebuildsViewSpacePositionsFromDepth) {
    const float nearZ = 0.5f, farZ = 100.0f, yScale = 1.0f / std::tan(0.4f),
                xScale = yScale * 0.75f;
    // Depth is a + b / z. Here a is about 1.00503 and b about -0.50251, so z = 0.5 gives 0 and z =
    // 100 gives 1.
    const float a = farZ / (farZ - nearZ), b = -nearZ * farZ / (farZ - nearZ);
    TestViewConstants constants{};
    // The inverse of the left-handed perspective projection, rows for column vectors.
    const float inverse[16] = {1 / xScale, 0, 0, 0, 0, 1 / yScale, 0,     0,
                               0,          0, 0, 1, 0, 0,          1 / b, -a / b};
    std::copy(std::begin(inverse), std::end(inverse), constants.inverseProjection);
    constants.depthScale = a;
    constants.depthOffset = b;
    setViewConstants(constants);

    auto* viewRayShader = "Shaders/Test/ViewRay_PS.cso";
    drawQuad("Pos1ViewRay1Tex1_VS.cso", viewRayShader, nullptr);
    const auto rays = pixels();
    for (UINT y : {0u, 7u, 15u}) {
        for (UINT x : {0u, 9u, 15u}) {
            // Goes from the pixel centre to clip space. Pixel (0, 0) gives (-0.9375, 0.9375); y is
            // flipped because rows run downwards.
            const float ndcX = (x + 0.5f) / size * 2 - 1, ndcY = 1 - (y + 0.5f) / size * 2;
            const Colour ray = rays[y * size + x];
            // The ray ends at view depth 1, so its x and y are the clip-space values divided by
            // the projection scales.
            EXPECT_NEAR(ray[0], ndcX / xScale, 1e-5f) << x << ", " << y;
            EXPECT_NEAR(ray[1], ndcY / yScale, 1e-5f) << x << ", " << y;
            EXPECT_FLOAT_EQ(ray[2], 1.0f);
        }
    }

    // A depth buffer holding a surface at view depth 7 gives positions on the plane z = 7.
    DepthTexture depth(device, size, size, DXGI_FORMAT_D32_FLOAT);
    const float viewDepth = 7.0f;
    // Stores the depth the projection gives for z = 7: 1.00503 - 0.50251 / 7, about 0.93324.
    immediate()->ClearDepthStencilView(depth.depthStencilView.get(), D3D11_CLEAR_DEPTH,
                                       a + b / viewDepth, 0);
    drawQuad("Pos1ViewRay1Tex1_VS.cso", "Shaders/Test/ViewPosition_PS.cso",
             depth.shaderResourceView.get());
    const auto positions = pixels();
    const Colour corner = positions[0];
    // Going back through z = b / (d - a) enlarges a rounding error in the stored depth about 98
    // times at z = 7, so these checks need a wider tolerance than the rays.
    EXPECT_NEAR(corner[2], viewDepth, 1e-3f);
    EXPECT_NEAR(corner[0], rays[0][0] * viewDepth, 1e-3f);
    EXPECT_NEAR(corner[1], rays[0][1] * viewDepth, 1e-3f);
    EXPECT_TRUE(application.loggedErrors().empty());
}

} // namespace
} // namespace Vantor::Testing
