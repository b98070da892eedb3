#include "support/gpu_support.h"

#include <gtest/gtest.h>

namespace Vantor::Testing {
namespace {

using Pixel = std::array<uint8_t, 4>;

class DrawTest : public ::testing::Test {
protected:
    static constexpr UINT size = 16;

    void SetUp() override {
        gpu = createGpuDevice();
        ASSERT_TRUE(gpu.device);
        target = createTexture2D(device(), size, size, DXGI_FORMAT_R8G8B8A8_UNORM,
                                 D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
        targetView = createRenderTargetView(device(), target.get());
        quad = createQuad(device());
        vertexShader = loadVertexShader(device(), "Shaders/Core/Passthrough/Vertex/Pos1_VS.cso");
        solidColour = loadPixelShader(device(), "Shaders/Test/SolidColour_PS.cso");
    }

    ID3D11Device* device() { return gpu.device.get(); }
    ID3D11DeviceContext* context() { return gpu.context.get(); }

    void drawSolid(const QuadMesh& mesh, std::array<float, 4> colour) {
        auto constants = createConstantBuffer(device(), colour.data(), 16);
        ID3D11Buffer* buffer = constants.get();
        context()->PSSetConstantBuffers(0, 1, &buffer);
        context()->VSSetShader(vertexShader.get(), nullptr, 0);
        context()->PSSetShader(solidColour.get(), nullptr, 0);
        bindQuad(context(), mesh);
        context()->DrawIndexed(6, 0, 0);
    }

    void bindTarget() {
        ID3D11RenderTargetView* view = targetView.get();
        context()->OMSetRenderTargets(1, &view, nullptr);
        setViewport(context(), size, size);
    }

    std::vector<uint8_t> pixels() { return readTexture(device(), context(), target.get()); }

    GpuDevice gpu;
    ComPtr<ID3D11Texture2D> target;
    ComPtr<ID3D11RenderTargetView> targetView;
    QuadMesh quad;
    ComPtr<ID3D11VertexShader> vertexShader;
    ComPtr<ID3D11PixelShader> solidColour;
};

TEST_F(DrawTest, ClearFillsTheTargetWithTheColour) {
    const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    context()->ClearRenderTargetView(targetView.get(), colour);
    const auto read = pixels();
    EXPECT_EQ(pixelAt(read, size, 0, 0), (Pixel{255, 128, 0, 255}));
    EXPECT_EQ(pixelAt(read, size, 15, 15), (Pixel{255, 128, 0, 255}));
}

TEST_F(DrawTest, QuadCoversExactlyItsPartOfTheTarget) {
    const float black[4] = {0, 0, 0, 1};
    context()->ClearRenderTargetView(targetView.get(), black);
    bindTarget();
    // The top-left quarter of clip space: x in [-1, 0], y in [0, 1].
    const QuadMesh topLeft = createQuad(device(), -1, 1, 0, 0);
    drawSolid(topLeft, {0, 1, 0, 1});
    const auto read = pixels();
    EXPECT_EQ(pixelAt(read, size, 0, 0), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(read, size, 7, 7), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(read, size, 8, 7), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(read, size, 7, 8), (Pixel{0, 0, 0, 255}));
}

} // namespace
} // namespace Vantor::Testing
