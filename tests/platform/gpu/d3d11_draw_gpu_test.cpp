/*
 * Draws small shapes through the Direct3D 11 interface into 16 by 16 targets and compares single
 * pixels read back from the GPU. The fixture creates a device, a target, a full quad and two
 * shaders for each test; a test clears and binds a target, draws, and then reads the texture.
 * Bindings live in the context and carry over from one call to the next, so a test has to bind a
 * target and viewport before it draws. After the test body, TearDown checks that no OpenGL error
 * was left behind.
 */
#include "platform/gpu/diagnostics.h"
#include "support/gpu_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace Vantor::Testing {
namespace {

using Pixel = std::array<uint8_t, 4>;

// GoogleTest builds a new fixture for each test, so bindings and target contents do not leak from
// one test into another.
class DrawTest : public ::testing::Test {
protected:
    static constexpr UINT size = 16;

    void SetUp() override {
        gpu = createGpuDevice();
        // A fatal failure here ends SetUp and skips the test body, but TearDown still runs, which
        // is why it checks the context before using it.
        ASSERT_TRUE(gpu.device);
        target = createTexture2D(device(), size, size, DXGI_FORMAT_R8G8B8A8_UNORM,
                                 D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
        targetView = createRenderTargetView(device(), target.get());
        quad = createQuad(device());
        vertexShader = loadVertexShader(device(), "Shaders/Core/Passthrough/Vertex/Pos1_VS.cso");
        solidColour = loadPixelShader(device(), "Shaders/Test/SolidColour_PS.cso");
    }

    void TearDown() override {
        if (gpu.context.get())
            expectNoGlError(gpu.context.get());
    }

    // The pointers are borrowed: the fixture's GpuDevice keeps the reference, so callers must not
    // release them.
    ID3D11Device* device() { return gpu.device.get(); }
    ID3D11DeviceContext* context() { return gpu.context.get(); }

    // Binds all a draw needs except the target, the viewport and the blend state, which stay as
    // the caller left them. The colour fills one 16-byte constant buffer, four floats, in pixel
    // shader slot 0. The local reference to that buffer is dropped on return, after the draw has
    // been issued.
    void drawSolid(const QuadMesh& mesh, std::array<float, 4> colour) {
        auto constants = createConstantBuffer(device(), colour.data(), 16);
        ID3D11Buffer* buffer = constants.get();
        context()->PSSetConstantBuffers(0, 1, &buffer);
        context()->VSSetShader(vertexShader.get(), nullptr, 0);
        context()->PSSetShader(solidColour.get(), nullptr, 0);
        bindQuad(context(), mesh);
        context()->DrawIndexed(6, 0, 0);
    }

    // Sets the viewport together with the target, because ClearState drops both and a draw needs
    // both.
    void bindTarget() {
        ID3D11RenderTargetView* view = targetView.get();
        context()->OMSetRenderTargets(1, &view, nullptr);
        setViewport(context(), size, size);
    }

    std::vector<uint8_t> pixels() { return readTexture(device(), context(), target.get()); }

    // Declared first and so destroyed last: the textures, views and shaders below are released
    // while the device still exists.
    GpuDevice gpu;
    ComPtr<ID3D11Texture2D> target;
    ComPtr<ID3D11RenderTargetView> targetView;
    QuadMesh quad;
    ComPtr<ID3D11VertexShader> vertexShader;
    ComPtr<ID3D11PixelShader> solidColour;
};

TEST_F(DrawTest, ClearFillsTheTargetWithTheColour) {
    // 0.5 times 255 is 127.5, which is stored as 128. Opposite corners are read to show that the
    // clear reaches the whole target.
    const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    context()->ClearRenderTargetView(targetView.get(), colour);
    const auto read = pixels();
    EXPECT_EQ(pixelAt(read, size, 0, 0), (Pixel{255, 128, 0, 255}));
    EXPECT_EQ(pixelAt(read, size, 15, 15), (Pixel{255, 128, 0, 255}));
}

TEST_F(DrawTest, DrawWithNoTargetBoundWritesNothingAndIsNoError) {
    const float black[4] = {0, 0, 0, 1};
    context()->ClearRenderTargetView(targetView.get(), black);
    // Binding and then unbinding leaves the viewport set, so the missing target is the one thing
    // that keeps the white quad from being written.
    bindTarget();
    context()->OMSetRenderTargets(0, nullptr, nullptr);
    drawSolid(quad, {1, 1, 1, 1});
    EXPECT_EQ(Platform::Gpu::takeGlDebugMessages(), std::vector<std::string>{});
    EXPECT_EQ(pixelAt(pixels(), size, 8, 8), (Pixel{0, 0, 0, 255}));
}

TEST_F(DrawTest, QuadCoversExactlyItsPartOfTheTarget) {
    const float black[4] = {0, 0, 0, 1};
    context()->ClearRenderTargetView(targetView.get(), black);
    bindTarget();
    // The top-left quarter of clip space: x in [-1, 0], y in [0, 1].
    const QuadMesh topLeft = createQuad(device(), -1, 1, 0, 0);
    drawSolid(topLeft, {0, 1, 0, 1});
    // Clip coordinate 0 falls at (0 + 1) / 2 * 16 = 8, so the quad covers columns and rows 0 to 7.
    // Pixel (7, 7) is the last one inside, and (8, 7) and (7, 8) are the first ones outside. Row 0
    // is the top: an image flipped vertically would leave (0, 0) black.
    const auto read = pixels();
    EXPECT_EQ(pixelAt(read, size, 0, 0), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(read, size, 7, 7), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(read, size, 8, 7), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(read, size, 7, 8), (Pixel{0, 0, 0, 255}));
}

} // namespace
} // namespace Vantor::Testing

namespace Vantor::Testing {
namespace {

TEST_F(DrawTest, SixTargetsAndADepthBufferTakeOneDraw) {
    std::vector<ComPtr<ID3D11Texture2D>> textures;
    std::vector<ComPtr<ID3D11RenderTargetView>> views;
    // Holds plain pointers for OMSetRenderTargets; the views vector owns the references and has to
    // outlive the draws.
    ID3D11RenderTargetView* bound[6] = {};
    for (int i = 0; i < 6; ++i) {
        textures.push_back(createTexture2D(device(), size, size, DXGI_FORMAT_R8G8B8A8_UNORM,
                                           D3D11_BIND_RENDER_TARGET));
        views.push_back(createRenderTargetView(device(), textures.back().get()));
        bound[i] = views.back().get();
    }
    auto depth =
        createTexture2D(device(), size, size, DXGI_FORMAT_D32_FLOAT, D3D11_BIND_DEPTH_STENCIL);
    ComPtr<ID3D11DepthStencilView> depthView;
    ASSERT_EQ(device()->CreateDepthStencilView(depth.get(), nullptr, depthView.put()), S_OK);
    // No depth-stencil state is bound, so the default one decides: the quad at 0.25 passes against
    // the cleared 0.5 and the one at 0.75 does not.
    context()->ClearDepthStencilView(depthView.get(), D3D11_CLEAR_DEPTH, 0.5f, 0);
    context()->OMSetRenderTargets(6, bound, depthView.get());
    setViewport(context(), size, size);
    auto sixTargets = loadPixelShader(device(), "Shaders/Test/SixTargets_PS.cso");
    context()->VSSetShader(vertexShader.get(), nullptr, 0);
    context()->PSSetShader(sixTargets.get(), nullptr, 0);
    // The left half lies in front of the cleared depth, the right half behind it.
    const QuadMesh front = createQuad(device(), -1, 1, 0, -1, 0.25f);
    const QuadMesh behind = createQuad(device(), 0, 1, 1, -1, 0.75f);
    for (const QuadMesh* mesh : {&front, &behind}) {
        bindQuad(context(), *mesh);
        context()->DrawIndexed(6, 0, 0);
    }
    context()->OMSetRenderTargets(0, nullptr, nullptr);
    for (int i = 0; i < 6; ++i) {
        const auto read = readTexture(device(), context(), textures[i].get());
        // Target i is expected to hold (i + 1) / 8: 32 for target 0, 128 for target 3 and 191 for
        // target 5. The values all differ, so outputs sent to the wrong target would show up.
        const auto expected = static_cast<uint8_t>(std::lround((i + 1) * 255.0 / 8.0));
        EXPECT_EQ(pixelAt(read, size, 3, 3)[0], expected) << "target " << i;
        // The six textures are not cleared here, so the 0 on the rejected right half also relies
        // on them starting out as zeros.
        EXPECT_EQ(pixelAt(read, size, 12, 3)[0], 0) << "target " << i;
    }
}

TEST_F(DrawTest, SrgbTargetStoresLinearValuesEncoded) {
    auto srgb = createTexture2D(device(), size, size, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB,
                                D3D11_BIND_RENDER_TARGET);
    auto view = createRenderTargetView(device(), srgb.get());
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    context()->ClearRenderTargetView(view.get(), half);
    ID3D11RenderTargetView* bound = view.get();
    context()->OMSetRenderTargets(1, &bound, nullptr);
    setViewport(context(), size, size);
    // The quad covers just the left half, so pixel (12, 4) shows the encoding done by the clear
    // and pixel (4, 4) the encoding done by the draw.
    drawSolid(createQuad(device(), -1, 1, 0, -1), {0.2159f, 1.0f, 0.0f, 1.0f});
    const auto read = readTexture(device(), context(), srgb.get());
    // Linear 0.5 is sRGB 188; linear 0.2159 is sRGB 128; alpha is stored linear.
    EXPECT_EQ(pixelAt(read, size, 12, 4), (Pixel{188, 188, 188, 128}));
    EXPECT_EQ(pixelAt(read, size, 4, 4), (Pixel{128, 255, 0, 255}));
}

TEST_F(DrawTest, IndexedDrawsHonourStartIndexAndBaseVertex) {
    // Two quads in one vertex buffer: the second, offset by four vertices, covers the right half.
    const float vertices[] = {-1, 1, 0, 0, 1, 0, 0, -1, 0, -1, -1, 0,
                              0,  1, 0, 1, 1, 0, 1, -1, 0, 0,  -1, 0};
    // Start index 3 skips the three 9s, which lie outside the eight vertices. Base vertex 4 then
    // turns 0, 1, 2, 0, 2, 3 into 4, 5, 6, 4, 6, 7, the second quad. If the base were ignored, the
    // first quad would be drawn and the left half would turn white.
    const uint16_t indices[] = {9, 9, 9, 0, 1, 2, 0, 2, 3};
    // The copy keeps whatever else bindQuad reads from a mesh; the two buffers are replaced below,
    // and the fixture's own quad is left as it was.
    QuadMesh mesh = quad;
    D3D11_BUFFER_DESC desc;
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    D3D11_SUBRESOURCE_DATA data;
    desc.ByteWidth = sizeof(vertices);
    desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    data.pSysMem = vertices;
    ASSERT_EQ(device()->CreateBuffer(&desc, &data, mesh.vertices.put()), S_OK);
    desc.ByteWidth = sizeof(indices);
    desc.BindFlags = D3D11_BIND_INDEX_BUFFER;
    data.pSysMem = indices;
    ASSERT_EQ(device()->CreateBuffer(&desc, &data, mesh.indices.put()), S_OK);
    const float black[4] = {0, 0, 0, 1};
    context()->ClearRenderTargetView(targetView.get(), black);
    bindTarget();
    // The temporary array lives until the end of this statement, long enough for the buffer to be
    // filled from it.
    auto constants = createConstantBuffer(device(), std::array<float, 4>{1, 1, 1, 1}.data(), 16);
    ID3D11Buffer* buffer = constants.get();
    context()->PSSetConstantBuffers(0, 1, &buffer);
    context()->VSSetShader(vertexShader.get(), nullptr, 0);
    context()->PSSetShader(solidColour.get(), nullptr, 0);
    bindQuad(context(), mesh);
    context()->DrawIndexed(6, 3, 4);
    const auto read = pixels();
    EXPECT_EQ(pixelAt(read, size, 3, 8), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(read, size, 12, 8), (Pixel{255, 255, 255, 255}));
}

// Both draws use the same buffer, bound once before the loop. Each discarding Map has to supply
// storage of its own: if the second write landed where the first draw reads, the left half could
// come out blue.
TEST_F(DrawTest, DiscardingMapGivesEachDrawItsOwnConstants) {
    D3D11_BUFFER_DESC desc;
    desc.ByteWidth = 16;
    desc.Usage = D3D11_USAGE_DYNAMIC;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    ComPtr<ID3D11Buffer> dynamic;
    ASSERT_EQ(device()->CreateBuffer(&desc, nullptr, dynamic.put()), S_OK);
    // The target needs no clear, because the two halves together cover all of its pixels.
    bindTarget();
    ID3D11Buffer* buffer = dynamic.get();
    context()->PSSetConstantBuffers(0, 1, &buffer);
    context()->VSSetShader(vertexShader.get(), nullptr, 0);
    context()->PSSetShader(solidColour.get(), nullptr, 0);
    const QuadMesh halves[2] = {createQuad(device(), -1, 1, 0, -1),
                                createQuad(device(), 0, 1, 1, -1)};
    const float colours[2][4] = {{1, 0, 0, 1}, {0, 0, 1, 1}};
    for (int i = 0; i < 2; ++i) {
        D3D11_MAPPED_SUBRESOURCE mapped;
        ASSERT_EQ(context()->Map(dynamic.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
        std::memcpy(mapped.pData, colours[i], 16);
        context()->Unmap(dynamic.get(), 0);
        bindQuad(context(), halves[i]);
        context()->DrawIndexed(6, 0, 0);
    }
    const auto read = pixels();
    EXPECT_EQ(pixelAt(read, size, 3, 8), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(read, size, 12, 8), (Pixel{0, 0, 255, 255}));
    // Mapping for reading is refused: the buffer only takes writes.
    D3D11_MAPPED_SUBRESOURCE mapped;
    // The reason gives the values of the enums: D3D11_MAP_READ is 1 and D3D11_USAGE_DYNAMIC is 2.
    EXPECT_TRUE(failedBecause(context()->Map(dynamic.get(), 0, D3D11_MAP_READ, 0, &mapped),
                              "Map: MapType 1 of a buffer with Usage 2"));
}

TEST_F(DrawTest, ClearStateUnbindsEverythingAndRestoresTheDefaults) {
    D3D11_BLEND_DESC additive;
    additive.RenderTarget[0] = {TRUE,
                                D3D11_BLEND_ONE,
                                D3D11_BLEND_ONE,
                                D3D11_BLEND_OP_ADD,
                                D3D11_BLEND_ONE,
                                D3D11_BLEND_ONE,
                                D3D11_BLEND_OP_ADD,
                                D3D11_COLOR_WRITE_ENABLE_ALL};
    ComPtr<ID3D11BlendState> blend;
    ASSERT_EQ(device()->CreateBlendState(&additive, blend.put()), S_OK);
    const float grey[4] = {0.25f, 0.25f, 0.25f, 1};
    context()->ClearRenderTargetView(targetView.get(), grey);
    bindTarget();
    context()->OMSetBlendState(blend.get(), nullptr, D3D11_DEFAULT_SAMPLE_MASK);
    // The additive state sums source and target: red is 0.25 + 0.25, stored as 128, green and blue
    // stay at 64, and alpha stays at 1 + 0.
    drawSolid(quad, {0.25f, 0, 0, 0});
    EXPECT_EQ(pixelAt(pixels(), size, 4, 4), (Pixel{128, 64, 64, 255}));

    context()->ClearState();
    context()->DrawIndexed(6, 0, 0); // nothing is bound: nothing is drawn
    EXPECT_EQ(pixelAt(pixels(), size, 4, 4), (Pixel{128, 64, 64, 255}));
    // ClearState removed the target and the viewport as well, so both must be set again before the
    // next draw. Were the additive state still bound, the pixel would become (128, 255, 64, 255).
    bindTarget();
    drawSolid(quad, {0, 1, 0, 1}); // the default blend state replaces
    EXPECT_EQ(pixelAt(pixels(), size, 4, 4), (Pixel{0, 255, 0, 255}));
}

TEST_F(DrawTest, ViewKeepsItsTextureAliveAfterTheCreatorReleasesIt) {
    auto texture =
        createTexture2D(device(), size, size, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    ID3D11Texture2D* raw = texture.get();
    auto view = createRenderTargetView(device(), raw);
    // One reference belongs to the ComPtr and one to the view.
    EXPECT_EQ(raw->referenceCount(), 2u);
    // From here on the view's reference alone keeps the texture alive, and raw is valid only as
    // long as the view is.
    texture.reset();
    const float green[4] = {0, 1, 0, 1};
    context()->ClearRenderTargetView(view.get(), green);
    // GetResource hands out a new reference, which this ComPtr releases at the end of the test.
    ComPtr<ID3D11Resource> resource;
    view->GetResource(resource.put());
    ASSERT_EQ(resource.get(), static_cast<ID3D11Resource*>(raw));
    const auto read = readTexture(device(), context(), raw);
    EXPECT_EQ(pixelAt(read, size, 5, 5), (Pixel{0, 255, 0, 255}));
}

} // namespace
} // namespace Vantor::Testing
