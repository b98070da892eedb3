// Rendering into parts of textures (a cube face, a volume slice, an array slice, one mip) and
// reading each back through a shader resource view, on the real driver.

#include "support/gpu_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Vantor::Testing {
namespace {

using Pixel = std::array<uint8_t, 4>;

// Tests built on this fixture run in two passes. drawColour writes one solid colour through a
// render target view, then sample reads one point of the texture through a shader resource view
// into a 1 x 1 float target and returns it to the CPU. Both passes share the vertex shader, the
// full quad and constant slot 0, and leave their state bound on the context, so each sets what its
// own draw depends on. The depth-stencil test drives the context by hand and partly relies on that
// left-over state.
class ViewTest : public ::testing::Test {
protected:
    static constexpr UINT size = 16;

    void SetUp() override {
        gpu = createGpuDevice();
        ASSERT_TRUE(gpu.device);
        // The target is float so that results outside 0 to 1 come back unclamped; the volume test
        // reads values up to 4.
        readTarget = createTexture2D(device(), 1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT,
                                     D3D11_BIND_RENDER_TARGET);
        readTargetView = createRenderTargetView(device(), readTarget.get());
        quad = createQuad(device());
        positionShader = loadVertexShader(device(), "Shaders/Core/Passthrough/Vertex/Pos1_VS.cso");
        solidColour = loadPixelShader(device(), "Shaders/Test/SolidColour_PS.cso");
    }

    void TearDown() override {
        // TearDown runs even when SetUp stopped at its failed assertion, and then there may be no
        // context to query.
        if (gpu.context.get())
            expectNoGlError(gpu.context.get());
    }

    ID3D11Device* device() { return gpu.device.get(); }
    ID3D11DeviceContext* context() { return gpu.context.get(); }

    // Makes a new buffer for each call and binds it to pixel shader slot 0. The same four floats
    // serve as the colour in drawColour and as the coordinates in sample, so a draw must follow
    // its own call before the next one replaces them.
    void setConstants(std::array<float, 4> values) {
        // Four floats are 16 bytes, the smallest size a constant buffer may have. The member keeps
        // the buffer alive until the next call.
        constants = createConstantBuffer(device(), values.data(), 16);
        ID3D11Buffer* buffer = constants.get();
        context()->PSSetConstantBuffers(0, 1, &buffer);
    }

    // Fills a render target view with a colour by drawing, not clearing.
    void drawColour(ID3D11RenderTargetView* view, UINT width, UINT height,
                    std::array<float, 4> colour) {
        // Passing a null depth view also detaches any depth buffer an earlier draw had bound.
        context()->OMSetRenderTargets(1, &view, nullptr);
        // Width and height are those of the viewed level, not of the whole texture: mip 2 of a 16
        // x 16 texture needs a 4 x 4 viewport for the quad to cover it exactly.
        setViewport(context(), width, height);
        setConstants(colour);
        context()->VSSetShader(positionShader.get(), nullptr, 0);
        context()->PSSetShader(solidColour.get(), nullptr, 0);
        bindQuad(context(), quad);
        context()->DrawIndexed(6, 0, 0);
    }

    // Samples `view` with a test shader at the given coordinates, into a 1 x 1 float target.
    std::array<float, 4> sample(ID3D11ShaderResourceView* view, const std::string& shader,
                                std::array<float, 4> coordinates, bool unbindAfter = true) {
        // The shader is loaded by name on each call, so a test can switch between cube, array,
        // volume and explicit-level sampling without more fixture members.
        auto pixelShader = loadPixelShader(device(), "Shaders/Test/" + shader + ".cso");
        ID3D11RenderTargetView* target = readTargetView.get();
        context()->OMSetRenderTargets(1, &target, nullptr);
        setViewport(context(), 1, 1);
        setConstants(coordinates);
        context()->PSSetShaderResources(0, 1, &view);
        context()->VSSetShader(positionShader.get(), nullptr, 0);
        context()->PSSetShader(pixelShader.get(), nullptr, 0);
        bindQuad(context(), quad);
        context()->DrawIndexed(6, 0, 0);
        // Clearing slot 0 lets the sampled texture be bound as a render target later without being
        // an input at the same time. A caller passes false to leave the view in place, so that the
        // next call replaces it with no null binding in between.
        if (unbindAfter) {
            ID3D11ShaderResourceView* none = nullptr;
            context()->PSSetShaderResources(0, 1, &none);
        }
        // The target has one pixel, so element 0 is the whole result.
        return readFloatTexture(device(), context(), readTarget.get()).at(0);
    }

    GpuDevice gpu;
    ComPtr<ID3D11Texture2D> readTarget;
    ComPtr<ID3D11RenderTargetView> readTargetView;
    QuadMesh quad;
    ComPtr<ID3D11VertexShader> positionShader;
    ComPtr<ID3D11PixelShader> solidColour;
    ComPtr<ID3D11Buffer> constants;
};

// Allows each channel to be off by one 8-bit step, about 0.004. The values that tell faces, slices
// and mips apart differ by at least 0.125, so a read from the wrong one still fails.
void expectColour(std::array<float, 4> actual, std::array<float, 4> expected) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1.0f / 255.0f) << "channel " << i;
}

// Gives each face its own red value through a one-slice view, then looks along each axis to check
// that slice index and cube direction agree. Green stays at 0.5 because face 0 has red 0 and would
// otherwise look like a face that was never drawn.
TEST_F(ViewTest, EachCubeFaceIsReadInItsDirection) {
    auto cube = createTexture2D(device(), size, size, DXGI_FORMAT_R16G16B16A16_FLOAT,
                                D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 1, 6,
                                D3D11_RESOURCE_MISC_TEXTURECUBE);
    for (UINT face = 0; face < 6; ++face) {
        D3D11_RENDER_TARGET_VIEW_DESC desc{};
        desc.Format = DXGI_FORMAT_R16G16B16A16_FLOAT;
        desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
        // The fields are mip 0, first slice and slice count. A cube's faces are array slices 0 to
        // 5, so a count of 1 limits the draw to one face.
        desc.Texture2DArray = {0, face, 1};
        ComPtr<ID3D11RenderTargetView> view;
        ASSERT_EQ(device()->CreateRenderTargetView(cube.get(), &desc, view.put()), S_OK);
        // Red runs 0, 0.125, 0.25 up to 0.625, all of which a 16-bit float holds exactly.
        drawColour(view.get(), size, size, {float(face) / 8.0f, 0.5f, 0, 1});
    }
    auto cubeView = createShaderResourceView(device(), cube.get());
    // Face order +x, -x, +y, -y, +z, -z.
    const std::array<float, 4> directions[6] = {{1, 0, 0, 0},  {-1, 0, 0, 0}, {0, 1, 0, 0},
                                                {0, -1, 0, 0}, {0, 0, 1, 0},  {0, 0, -1, 0}};
    // The direction at index i must hit slice i: index 3 looks along -y and expects red 3 / 8 =
    // 0.375.
    for (UINT face = 0; face < 6; ++face)
        expectColour(sample(cubeView.get(), "SampleCube_PS", directions[face]),
                     {float(face) / 8.0f, 0.5f, 0, 1});
}

// Samples a 2D texture, then puts a cube view in the same slot under the same 2D shader. A stale
// binding would return the flat texture's 0.25, 0.5, 0.75 instead of zero.
TEST_F(ViewTest, AViewOfAnotherDimensionThanTheShaderSamplesReadsZero) {
    auto flat = createTexture2D(device(), size, size, DXGI_FORMAT_R16G16B16A16_FLOAT,
                                D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
    // The temporary view lives until the end of the full expression, which is after the draw has
    // been issued.
    drawColour(createRenderTargetView(device(), flat.get()).get(), size, size,
               {0.25f, 0.5f, 0.75f, 1});
    // Nothing here draws into the cube; what matters is that its view has a different dimension
    // from the one the shader samples.
    auto cube = createTexture2D(device(), size, size, DXGI_FORMAT_R16G16B16A16_FLOAT,
                                D3D11_BIND_SHADER_RESOURCE, 1, 6, D3D11_RESOURCE_MISC_TEXTURECUBE);
    auto flatView = createShaderResourceView(device(), flat.get());
    auto cubeView = createShaderResourceView(device(), cube.get());
    // This read shows that the flat texture really holds the colour, so the zero expected below
    // cannot come from a failed draw. The false argument keeps its view in slot 0.
    expectColour(sample(flatView.get(), "SampleScaled_PS", {1, 1, 0, 0}, false),
                 {0.25f, 0.5f, 0.75f, 1});
    // The cube view replaces the flat one directly: the 2D sampler must not keep reading it.
    const auto read = sample(cubeView.get(), "SampleScaled_PS", {1, 1, 0, 0});
    // Only red, green and blue are summed, so the test accepts whatever alpha the mismatched read
    // returns.
    EXPECT_EQ(read[0] + read[1] + read[2], 0.0f);
}

// Draws a different value into each depth slice of one volume, then samples at the matching depths
// to show that no draw spilled into another slice.
TEST_F(ViewTest, EachVolumeSliceHoldsWhatWasDrawnIntoIt) {
    D3D11_TEXTURE3D_DESC desc;
    desc.Width = 4;
    desc.Height = 4;
    desc.Depth = 4;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    ComPtr<ID3D11Texture3D> volume;
    ASSERT_EQ(device()->CreateTexture3D(&desc, nullptr, volume.put()), S_OK);
    for (UINT slice = 0; slice < 4; ++slice) {
        D3D11_RENDER_TARGET_VIEW_DESC viewDesc{};
        viewDesc.Format = desc.Format;
        viewDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE3D;
        // The fields are mip 0, first depth slice and slice count, so the view covers a single
        // layer of the volume.
        viewDesc.Texture3D = {0, slice, 1};
        ComPtr<ID3D11RenderTargetView> view;
        ASSERT_EQ(device()->CreateRenderTargetView(volume.get(), &viewDesc, view.put()), S_OK);
        // Slices hold 1, 2, 3 and 4. Starting at 1 keeps slice 0 distinct from zeroed memory, and
        // values above 1 need the float format.
        drawColour(view.get(), 4, 4, {float(slice) + 1.0f, 0, 0, 1});
    }
    auto volumeView = createShaderResourceView(device(), volume.get());
    for (UINT slice = 0; slice < 4; ++slice) {
        // The centres are 0.125, 0.375, 0.625 and 0.875, where a linear filter gives the
        // neighbouring slices no weight. The x and y of 0.5 fall between texels, which is harmless
        // because each slice has one colour throughout.
        const float w = (float(slice) + 0.5f) / 4.0f;
        // Point sampling at texel centres: the default sampler is linear, so sample centres.
        expectColour(sample(volumeView.get(), "Sample3D_PS", {0.5f, 0.5f, w, 0}),
                     {float(slice) + 1.0f, 0, 0, 1});
    }
}

// Clears the array, draws into slice 1 alone, and checks all three slices. It then narrows the
// reading side to the same slice.
TEST_F(ViewTest, ArraySliceViewsReachOnlyTheirSlice) {
    auto array = createTexture2D(device(), size, size, DXGI_FORMAT_R8G8B8A8_UNORM,
                                 D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 1, 3);
    // Alpha is 0 as well, so an untouched slice differs from a drawn one in alpha as well as in
    // blue.
    const float black[4] = {0, 0, 0, 0};
    auto whole = createRenderTargetView(device(), array.get());
    // The clear gives slices 0 and 2 a known value; without it, their checks below would depend on
    // the texture's initial contents.
    context()->ClearRenderTargetView(whole.get(), black);
    D3D11_RENDER_TARGET_VIEW_DESC desc{};
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
    // Mip 0, first slice 1, one slice.
    desc.Texture2DArray = {0, 1, 1};
    ComPtr<ID3D11RenderTargetView> middle;
    ASSERT_EQ(device()->CreateRenderTargetView(array.get(), &desc, middle.put()), S_OK);
    drawColour(middle.get(), size, size, {0, 0, 1, 1});

    auto arrayView = createShaderResourceView(device(), array.get());
    // The third coordinate picks the slice. Slices 0 and 2 must still hold the cleared value on
    // either side of the blue slice 1.
    expectColour(sample(arrayView.get(), "SampleArray_PS", {0.5f, 0.5f, 0, 0}), {0, 0, 0, 0});
    expectColour(sample(arrayView.get(), "SampleArray_PS", {0.5f, 0.5f, 1, 0}), {0, 0, 1, 1});
    expectColour(sample(arrayView.get(), "SampleArray_PS", {0.5f, 0.5f, 2, 0}), {0, 0, 0, 0});

    // A 2D view of the middle slice alone.
    D3D11_SHADER_RESOURCE_VIEW_DESC sliceDesc{};
    sliceDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    sliceDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
    // Mip 0, one level, first slice 1, one slice. The dimension remains an array so that the same
    // array shader can read it.
    sliceDesc.Texture2DArray = {0, 1, 1, 1};
    ComPtr<ID3D11ShaderResourceView> sliceView;
    ASSERT_EQ(device()->CreateShaderResourceView(array.get(), &sliceDesc, sliceView.put()), S_OK);
    // Slice indices count from the start of the view, so index 0 here is slice 1 of the texture
    // and must be blue.
    expectColour(sample(sliceView.get(), "SampleArray_PS", {0.5f, 0.5f, 0, 0}), {0, 0, 1, 1});
}

// Draws a different red into each mip through its own view, reads them all back by explicit level,
// and then reads one level through a view restricted to it.
TEST_F(ViewTest, SingleMipViewsWriteAndReadOneLevel) {
    // A mip count of 0 asks for the full chain. From 16 x 16 that is 16, 8, 4, 2 and 1, hence the
    // five levels asserted below.
    auto texture = createTexture2D(device(), size, size, DXGI_FORMAT_R8G8B8A8_UNORM,
                                   D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0);
    D3D11_TEXTURE2D_DESC desc;
    texture->GetDesc(&desc);
    ASSERT_EQ(desc.MipLevels, 5u);
    for (UINT mip = 0; mip < desc.MipLevels; ++mip) {
        D3D11_RENDER_TARGET_VIEW_DESC viewDesc{};
        viewDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        viewDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
        viewDesc.Texture2D = {mip};
        ComPtr<ID3D11RenderTargetView> view;
        ASSERT_EQ(device()->CreateRenderTargetView(texture.get(), &viewDesc, view.put()), S_OK);
        // The viewport halves with each level, from 16 down to 1. Red is 0, 0.2, 0.4, 0.6 and 0.8,
        // stored as the bytes 0, 51, 102, 153 and 204.
        drawColour(view.get(), size >> mip, size >> mip, {float(mip) * 0.2f, 0, 0, 1});
    }
    auto allMips = createShaderResourceView(device(), texture.get());
    // The third coordinate is the mip level the shader is to read, so filtering between levels
    // cannot blend two of these values.
    for (UINT mip = 0; mip < desc.MipLevels; ++mip)
        expectColour(sample(allMips.get(), "SampleLod_PS", {0.5f, 0.5f, float(mip), 0}),
                     {float(mip) * 0.2f, 0, 0, 1});

    // A view of mip 2 alone sees that level as its level 0.
    D3D11_SHADER_RESOURCE_VIEW_DESC mipDesc{};
    mipDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    mipDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    // The most detailed mip is 2 and the level count is 1.
    mipDesc.Texture2D = {2, 1};
    ComPtr<ID3D11ShaderResourceView> mipView;
    ASSERT_EQ(device()->CreateShaderResourceView(texture.get(), &mipDesc, mipView.put()), S_OK);
    // Level 0 of this view is mip 2 of the texture, so red is 2 * 0.2 = 0.4.
    expectColour(sample(mipView.get(), "SampleLod_PS", {0.5f, 0.5f, 0, 0}), {0.4f, 0, 0, 1});
}

TEST_F(ViewTest, GenerateMipsAveragesEachLevelIntoTheNext) {
    // A 2 x 2 top level of four different values: the 1 x 1 mip is their mean.
    const float texels[16] = {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 1};
    // Generating mips requires both bind flags as well as the misc flag, since the levels are read
    // and written. The mip count of 0 gives two levels, 2 x 2 and 1 x 1.
    auto texture = createTexture2D(device(), 2, 2, DXGI_FORMAT_R32G32B32A32_FLOAT,
                                   D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 1,
                                   D3D11_RESOURCE_MISC_GENERATE_MIPS);
    // Fills only subresource 0, the top level. The row pitch is 2 texels * 16 bytes = 32; the
    // depth pitch has no meaning for a 2D texture.
    context()->UpdateSubresource(texture.get(), 0, nullptr, texels, 32, 0);
    auto view = createShaderResourceView(device(), texture.get());
    context()->GenerateMips(view.get());
    const auto mip1 = readFloatTexture(device(), context(), texture.get(), 1);
    ASSERT_EQ(mip1.size(), 1u);
    // Red and green are each 1 in two of the four texels, giving 0.5; blue is 1 in one, giving
    // 0.25; alpha is 1 in all.
    expectColour(mip1[0], {0.5f, 0.5f, 0.25f, 1.0f});
}

// Writes depth and stencil in one half of a texture, uses the stencil to mask a second draw, and
// then reads both parts back through separate shader views. The right half keeps its cleared
// values throughout and serves as the control.
TEST_F(ViewTest, DepthStencilTextureIsReadThroughItsDepthAndStencilViews) {
    // A typeless format lets one texture be viewed as depth-stencil for drawing and as depth or
    // stencil alone for reading.
    auto depthTexture = createTexture2D(device(), size, size, DXGI_FORMAT_R24G8_TYPELESS,
                                        D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE);
    D3D11_DEPTH_STENCIL_VIEW_DESC dsvDesc{};
    dsvDesc.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    dsvDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    ComPtr<ID3D11DepthStencilView> dsv;
    ASSERT_EQ(device()->CreateDepthStencilView(depthTexture.get(), &dsvDesc, dsv.put()), S_OK);
    // Depth 1 and stencil 0 are what the right half must still hold at the end.
    context()->ClearDepthStencilView(dsv.get(), D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0);

    // Draw the left half at depth 0.25, writing stencil 7 where it lands.
    D3D11_DEPTH_STENCIL_DESC write{};
    write.StencilEnable = TRUE;
    // The order is stencil fail, depth fail, pass, comparison. The stencil comparison always
    // succeeds, and a pixel that also passes depth has its stencil replaced by the reference
    // value, 7.
    write.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_REPLACE,
                       D3D11_COMPARISON_ALWAYS};
    // With both faces set alike, the result does not depend on the quad's winding.
    write.BackFace = write.FrontFace;
    ComPtr<ID3D11DepthStencilState> writeState;
    ASSERT_EQ(device()->CreateDepthStencilState(&write, writeState.put()), S_OK);
    auto colour =
        createTexture2D(device(), size, size, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    auto colourView = createRenderTargetView(device(), colour.get());
    const float black[4] = {0, 0, 0, 1};
    context()->ClearRenderTargetView(colourView.get(), black);
    ID3D11RenderTargetView* target = colourView.get();
    context()->OMSetRenderTargets(1, &target, dsv.get());
    context()->OMSetDepthStencilState(writeState.get(), 7);
    setViewport(context(), size, size);
    setConstants({1, 0, 0, 1});
    context()->VSSetShader(positionShader.get(), nullptr, 0);
    context()->PSSetShader(solidColour.get(), nullptr, 0);
    // Clip-space x from -1 to 0 covers pixel columns 0 to 7 of 16.
    const QuadMesh leftHalf = createQuad(device(), -1, 1, 0, -1, 0.25f);
    bindQuad(context(), leftHalf);
    context()->DrawIndexed(6, 0, 0);

    // Then a full quad that passes only where the stencil holds 7.
    D3D11_DEPTH_STENCIL_DESC test{};
    // With depth off, the stencil alone decides this draw and the stored 0.25 is not overwritten.
    // The keep operations likewise preserve the stencil values for the reads below.
    test.DepthEnable = FALSE;
    test.StencilEnable = TRUE;
    test.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                      D3D11_COMPARISON_EQUAL};
    test.BackFace = test.FrontFace;
    ComPtr<ID3D11DepthStencilState> testState;
    ASSERT_EQ(device()->CreateDepthStencilState(&test, testState.put()), S_OK);
    context()->OMSetDepthStencilState(testState.get(), 7);
    // Only the colour, the stencil state and the geometry change; the shaders, viewport and
    // targets carry over from the first draw.
    setConstants({0, 1, 0, 1});
    bindQuad(context(), quad);
    context()->DrawIndexed(6, 0, 0);
    context()->OMSetDepthStencilState(nullptr, 0);
    // The depth texture has to leave the output stage before it can be read as a shader resource.
    context()->OMSetRenderTargets(0, nullptr, nullptr);

    const auto pixels = readTexture(device(), context(), colour.get());
    // Column 2 was red after the first draw and turns green only if the stencil test passed there.
    // Column 12 holds stencil 0, so it must keep the cleared black.
    EXPECT_EQ(pixelAt(pixels, size, 2, 8), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(pixels, size, 12, 8), (Pixel{0, 0, 0, 255}));

    D3D11_SHADER_RESOURCE_VIEW_DESC depthRead{};
    // This format exposes the 24 depth bits as a normalised value and hides the stencil byte.
    depthRead.Format = DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
    depthRead.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    depthRead.Texture2D = {0, 1};
    ComPtr<ID3D11ShaderResourceView> depthView;
    ASSERT_EQ(device()->CreateShaderResourceView(depthTexture.get(), &depthRead, depthView.put()),
              S_OK);
    // These are the centres of columns 2 and 12: 2.5 / 16 = 0.15625 and 12.5 / 16 = 0.78125, well
    // inside each half.
    const float left = (2.0f + 0.5f) / size, right = (12.0f + 0.5f) / size;
    EXPECT_NEAR(sample(depthView.get(), "SampleLod_PS", {left, 0.5f, 0, 0})[0], 0.25f, 1e-4f);
    EXPECT_NEAR(sample(depthView.get(), "SampleLod_PS", {right, 0.5f, 0, 0})[0], 1.0f, 1e-4f);

    // Dimension and mip range stay the same; only the format changes, to select the stencil byte
    // as an unsigned integer.
    D3D11_SHADER_RESOURCE_VIEW_DESC stencilRead = depthRead;
    stencilRead.Format = DXGI_FORMAT_X24_TYPELESS_G8_UINT;
    ComPtr<ID3D11ShaderResourceView> stencilView;
    ASSERT_EQ(
        device()->CreateShaderResourceView(depthTexture.get(), &stencilRead, stencilView.put()),
        S_OK);
    // The stencil is drawn into a full-size 8-bit target instead of going through sample, so that
    // two pixels of one draw can be compared as bytes.
    auto stencilTarget =
        createTexture2D(device(), size, size, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    auto stencilTargetView = createRenderTargetView(device(), stencilTarget.get());
    ID3D11RenderTargetView* stencilOut = stencilTargetView.get();
    context()->OMSetRenderTargets(1, &stencilOut, nullptr);
    setViewport(context(), size, size);
    auto stencilShader = loadPixelShader(device(), "Shaders/Test/StencilValue_PS.cso");
    ID3D11ShaderResourceView* stencilSrv = stencilView.get();
    context()->PSSetShaderResources(0, 1, &stencilSrv);
    context()->PSSetShader(stencilShader.get(), nullptr, 0);
    // The vertex shader and the full quad are still bound from the last sample call, so this draw
    // must stay after those reads.
    context()->DrawIndexed(6, 0, 0);
    const auto stencil = readTexture(device(), context(), stencilTarget.get());
    EXPECT_EQ(pixelAt(stencil, size, 2, 8)[0], 7);
    EXPECT_EQ(pixelAt(stencil, size, 12, 8)[0], 0);
}

} // namespace
} // namespace Vantor::Testing
