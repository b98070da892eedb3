// Each preset changes pixels the way the original interface would, on the real driver.

#include "graphics/graphics_device.h"
#include "graphics/input_layouts.h"
#include "graphics/pass_program.h"
#include "graphics/render_state_presets.h"
#include "graphics/render_targets.h"
#include "support/device_application.h"
#include "support/gpu_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace Vantor::Testing {
namespace {

namespace Presets = RenderStatePresets;
using Colour = std::array<float, 4>;

// Four floats for the test pixel shaders, whose meaning depends on the shader: a colour, texture
// coordinates, a mip level or a depth reference. Direct3D 11 wants constant buffer sizes in
// multiples of 16 bytes.
struct alignas(16) Float4Constants {
    Colour value;
};

// Draws with one preset at a time and reads the result back. The usual order is clear,
// bindTargets, draw, then pixel or depthAt. The colour target is floating point, so blend results
// below 0 and above 1 come back unclamped.
class PresetTest : public ::testing::Test {
protected:
    static constexpr UINT size = 16;

    void SetUp() override {
        ASSERT_TRUE(application.start());
        target = RenderTexture(device, size, size, DXGI_FORMAT_R32G32B32A32_FLOAT);
        depth = DepthTexture(device, size, size, DXGI_FORMAT_D32_FLOAT);
        vertexShader =
            device.shaders.getVertexShader("Shaders/Core/Passthrough/Vertex/Pos1_VS.cso")
                ->shader.get();
        texturedVertexShader =
            device.shaders.getVertexShader("Shaders/Core/Passthrough/Vertex/Pos1Tex1_VS.cso")
                ->shader.get();
        solidColour =
            device.shaders.getPixelShader("Shaders/Test/SolidColour_PS.cso")->shader.get();
    }

    void TearDown() override {
        if (device.context.immediateContext)
            expectNoGlError(device.context.immediateContext.get());
    }

    ID3D11DeviceContext* immediate() { return device.context.immediateContext.get(); }

    // Without the depth view a draw meets no depth buffer, which keeps depth out of the blend and
    // culling tests.
    void bindTargets(bool withDepth) {
        ID3D11RenderTargetView* view = target.renderTargetView.get();
        immediate()->OMSetRenderTargets(1, &view,
                                        withDepth ? depth.depthStencilView.get() : nullptr);
        D3D11_VIEWPORT viewport{0, 0, float(size), float(size), 0, 1};
        immediate()->RSSetViewports(1, &viewport);
    }

    // Clears through the views, so it works whether or not the targets are bound, and it resets
    // the depth even for tests that draw without it.
    void clear(Colour colour, float depthValue = 1.0f) {
        immediate()->ClearRenderTargetView(target.renderTargetView.get(), colour.data());
        immediate()->ClearDepthStencilView(depth.depthStencilView.get(), D3D11_CLEAR_DEPTH,
                                           depthValue, 0);
    }

    // Overwrites the value set by the last call and binds the buffer to pixel slot 0, so it has to
    // come before the draw that uses the value.
    void setPixelConstants(Colour value) {
        auto& constants = device.constantBuffer<Float4Constants>();
        constants.data.value = value;
        constants.update(device.context);
        ID3D11Buffer* buffer = constants.buffer.get();
        immediate()->PSSetConstantBuffers(0, 1, &buffer);
    }

    // Draws triangles through `program` with a solid colour.
    void draw(const PassProgram& program, const std::vector<float>& positions, Colour colour) {
        // Each vertex is three floats, which is also the stride of 12 bytes given to bindMesh.
        const auto count = static_cast<uint32_t>(positions.size() / 3);
        std::vector<uint16_t> indices(count);
        // The indices are 16 bits wide, and so is the counter: count may be at most 65535, or the
        // loop would not end. The tests pass 3 or 6 vertices.
        for (uint16_t i = 0; i < count; ++i)
            indices[i] = i;
        // The buffers last until the end of this call, after the draw has been issued; the next
        // call makes and binds its own.
        auto vertices = device.createVertexBuffer(uint32_t(positions.size() * 4), positions.data());
        auto indexBuffer = device.createIndexBuffer(count * 2, indices.data());
        setPixelConstants(colour);
        device.context.applyProgram(program);
        device.context.bindMesh(vertices.get(), 12, indexBuffer.get(), DXGI_FORMAT_R16_UINT,
                                InputLayouts::Pos1_Vertex, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        immediate()->DrawIndexed(count, 0, 0);
    }

    // Two triangles, both clockwise on screen as long as left < right and bottom < top, at one
    // constant depth. Clockwise is the front face unless a state says otherwise.
    static std::vector<float> quad(float left, float top, float right, float bottom, float z) {
        return {left, top, z, right, top,    z, right, bottom, z,
                left, top, z, right, bottom, z, left,  bottom, z};
    }

    // Null for any of the states selects the Direct3D default, which some cases test beside the
    // presets.
    PassProgram solidProgram(ID3D11RasterizerState* rasterizer, ID3D11BlendState* blend = nullptr,
                             ID3D11DepthStencilState* depthState = nullptr) {
        return PassProgram(vertexShader, solidColour, rasterizer, blend, depthState);
    }

    std::vector<Colour> pixels() {
        ComPtr<ID3D11Resource> resource;
        target.renderTargetView->GetResource(resource.put());
        return readFloatTexture(device.device.get(), immediate(),
                                static_cast<ID3D11Texture2D*>(resource.get()));
    }
    // Reads the whole target back for one pixel, so a loop over pixels should call pixels() once
    // instead. A coordinate that runs past the end of the data throws through at().
    Colour pixel(UINT x, UINT y) { return pixels().at(y * size + x); }

    float depthAt(UINT x, UINT y) {
        ComPtr<ID3D11Resource> resource;
        depth.depthStencilView->GetResource(resource.put());
        const auto bytes = readTexture(device.device.get(), immediate(),
                                       static_cast<ID3D11Texture2D*>(resource.get()));
        float value = 0;
        // The D32 format has 4 bytes per pixel, so (8, 8) starts at byte (8 * 16 + 8) * 4 = 544.
        // The copy turns the bytes into a float without an unaligned read.
        std::memcpy(&value, &bytes.at((y * size + x) * 4), 4);
        return value;
    }

    DeviceTestApplication application;
    // Refers into application, so application has to stay declared before it; the targets below
    // are then destroyed before the device.
    GraphicsDevice& device = application.device;
    RenderTexture target;
    DepthTexture depth;
    // The three shader pointers hold no reference of their own, so they are valid while the
    // device's shader collection keeps the shaders.
    ID3D11VertexShader* vertexShader = nullptr;
    ID3D11VertexShader* texturedVertexShader = nullptr;
    ID3D11PixelShader* solidColour = nullptr;
};

void expectColour(Colour actual, Colour expected, const std::string& what) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], 2e-3f) << what << ", channel " << i;
}

TEST_F(PresetTest, BlendPresetsCombineSourceAndDestinationAsTheirEquationsSay) {
    const Colour destination{0.2f, 0.4f, 0.6f, 0.5f};
    const Colour source{0.5f, 0.5f, 0.5f, 0.25f};
    struct Case {
        const char* name;
        const D3D11_BLEND_DESC* preset;
        Colour expected;
    };
    // In red, with source 0.5 and destination 0.2: alpha blending gives 0.5 * 0.25 + 0.2 * 0.75 =
    // 0.275, adding 0.7, source minus destination 0.3, and the reverse -0.3. Alpha blending takes
    // its alpha from the source alone, while the other three treat alpha like the colours: 0.25 +
    // 0.5 = 0.75.
    const Case cases[] = {
        {"opaque (null state)", nullptr, source},
        {"AlphaBlend", &Presets::AlphaBlend, {0.275f, 0.425f, 0.575f, 0.25f}},
        {"AdditiveBlend", &Presets::AdditiveBlend, {0.7f, 0.9f, 1.1f, 0.75f}},
        {"SubtractiveBlend", &Presets::SubtractiveBlend, {0.3f, 0.1f, -0.1f, -0.25f}},
        {"ReverseSubtractiveBlend", &Presets::ReverseSubtractiveBlend, {-0.3f, -0.1f, 0.1f, 0.25f}},
    };
    for (const Case& c : cases) {
        // Blending changes the target, so each case needs the destination colour put back first.
        clear(destination);
        bindTargets(false);
        ID3D11BlendState* blend = c.preset ? device.blendStates.get(*c.preset) : nullptr;
        draw(solidProgram(device.rasterizerStates.get(Presets::CullNone), blend),
             quad(-1, 1, 1, -1, 0.5f), source);
        expectColour(pixel(8, 8), c.expected, c.name);
    }
    // Alpha to coverage on a single-sample target leaves an opaque draw as it is.
    clear(destination);
    bindTargets(false);
    // Alpha is 1, which means full coverage, so the one sample of each pixel is written.
    draw(solidProgram(device.rasterizerStates.get(Presets::CullNone),
                      device.blendStates.get(Presets::AlphaToCoverage)),
         quad(-1, 1, 1, -1, 0.5f), {0.5f, 0.5f, 0.5f, 1.0f});
    expectColour(pixel(8, 8), {0.5f, 0.5f, 0.5f, 1.0f}, "AlphaToCoverage");
}

TEST_F(PresetTest, DepthPresetsTestAndWriteAsNamed) {
    struct Case {
        const char* name;
        const D3D11_DEPTH_STENCIL_DESC* preset;
        float z;
        bool drawn;
        float depthAfter;
    };
    // Depth starts at 0.5, and z is nearer, equal or farther. depthAfter equals z only where the
    // quad passes and the preset writes: DepthLess at 0.25 leaves 0.25, DepthLessNoWrite draws the
    // same quad but leaves 0.5. DepthDisabled draws at 0.75 and leaves 0.5, because switching the
    // test off in Direct3D also stops the writes.
    const Case cases[] = {
        {"default (null state)", nullptr, 0.25f, true, 0.25f},
        {"DepthLess nearer", &Presets::DepthLess, 0.25f, true, 0.25f},
        {"DepthLess equal", &Presets::DepthLess, 0.5f, false, 0.5f},
        {"DepthLessNoWrite", &Presets::DepthLessNoWrite, 0.25f, true, 0.5f},
        {"DepthLessEqual equal", &Presets::DepthLessEqual, 0.5f, true, 0.5f},
        {"DepthLessEqual farther", &Presets::DepthLessEqual, 0.75f, false, 0.5f},
        {"DepthLessEqualNoWrite", &Presets::DepthLessEqualNoWrite, 0.25f, true, 0.5f},
        {"DepthEqualNoWrite equal", &Presets::DepthEqualNoWrite, 0.5f, true, 0.5f},
        {"DepthEqualNoWrite nearer", &Presets::DepthEqualNoWrite, 0.25f, false, 0.5f},
        {"DepthGreater farther", &Presets::DepthGreater, 0.75f, true, 0.75f},
        {"DepthGreater equal", &Presets::DepthGreater, 0.5f, false, 0.5f},
        {"DepthGreaterNoWrite", &Presets::DepthGreaterNoWrite, 0.75f, true, 0.5f},
        {"DepthGreaterEqual equal", &Presets::DepthGreaterEqual, 0.5f, true, 0.5f},
        {"DepthGreaterEqual nearer", &Presets::DepthGreaterEqual, 0.25f, false, 0.5f},
        {"DepthGreaterEqualNoWrite", &Presets::DepthGreaterEqualNoWrite, 0.75f, true, 0.5f},
        {"DepthDisabled", &Presets::DepthDisabled, 0.75f, true, 0.5f},
    };
    for (const Case& c : cases) {
        clear({0, 0, 0, 0}, 0.5f);
        bindTargets(true);
        ID3D11DepthStencilState* state =
            c.preset ? device.depthStencilStates.get(*c.preset) : nullptr;
        // Culling is off, so the depth test alone decides whether the quad appears.
        draw(solidProgram(device.rasterizerStates.get(Presets::CullNone), nullptr, state),
             quad(-1, 1, 1, -1, c.z), {1, 1, 1, 1});
        // Unbinds the depth buffer and the colour target before both are copied out.
        immediate()->OMSetRenderTargets(0, nullptr, nullptr);
        EXPECT_EQ(pixel(8, 8)[0], c.drawn ? 1.0f : 0.0f) << c.name;
        EXPECT_FLOAT_EQ(depthAt(8, 8), c.depthAfter) << c.name;
    }
}

TEST_F(PresetTest, RasterizerPresetsCullByWindingAndFillAsNamed) {
    // The left triangle runs clockwise on screen, the right one counter-clockwise.
    const std::vector<float> clockwise = {-1, 1, 0.5f, -0.1f, 1, 0.5f, -1, -1, 0.5f};
    // Starts at x = 0.1 while the other triangle ends at -0.1, so the two share no pixels and can
    // be judged separately.
    const std::vector<float> counterClockwise = {0.1f, 1, 0.5f, 0.1f, -1, 0.5f, 1, 1, 0.5f};
    struct Case {
        const char* name;
        const D3D11_RASTERIZER_DESC* preset;
        bool clockwiseDrawn;
        bool counterClockwiseDrawn;
    };
    // Two different settings can keep the right triangle: making counter-clockwise the front face
    // while culling the back, or culling the front with the usual winding. Both show up here as
    // false, true.
    const Case cases[] = {
        {"default (null state)", nullptr, true, false},
        {"CullBack", &Presets::CullBack, true, false},
        {"CullBackMSAA", &Presets::CullBackMSAA, true, false},
        {"CullBackCCW", &Presets::CullBackCCW, false, true},
        {"CullBackCCWMSAA", &Presets::CullBackCCWMSAA, false, true},
        {"CullNone", &Presets::CullNone, true, true},
        {"DepthBiasCullBack", &Presets::DepthBiasCullBack, true, false},
        {"DepthBiasCullFront", &Presets::DepthBiasCullFront, false, true},
        {"DepthBiasCullNone", &Presets::DepthBiasCullNone, true, true},
    };
    for (const Case& c : cases) {
        clear({0, 0, 0, 0});
        bindTargets(false);
        ID3D11RasterizerState* state = c.preset ? device.rasterizerStates.get(*c.preset) : nullptr;
        const PassProgram program = solidProgram(state);
        // Red for one triangle and green for the other let a single target answer both questions.
        draw(program, clockwise, {1, 0, 0, 1});
        draw(program, counterClockwise, {0, 1, 0, 1});
        // The centre of pixel (2, 4) is at (-0.6875, 0.4375). The left triangle reaches to about x
        // = -0.35 at that height, so the pixel is well inside. Pixel (13, 4) is its mirror image
        // at x = 0.6875, inside the right triangle, which ends near 0.75.
        EXPECT_EQ(pixel(2, 4)[0], c.clockwiseDrawn ? 1.0f : 0.0f) << c.name;
        EXPECT_EQ(pixel(13, 4)[1], c.counterClockwiseDrawn ? 1.0f : 0.0f) << c.name;
    }
}

TEST_F(PresetTest, WireframePresetsDrawEdgesOnly) {
    const auto countFilled = [this] {
        int filled = 0;
        for (const Colour& p : pixels())
            filled += p[0] > 0.0f;
        return filled;
    };
    const std::vector<float> square = quad(-0.5f, 0.5f, 0.5f, -0.5f, 0.5f);
    clear({0, 0, 0, 0});
    bindTargets(false);
    draw(solidProgram(device.rasterizerStates.get(Presets::CullNone)), square, {1, 1, 1, 1});
    // The square covers half of the target in each direction, 8 x 8 pixels, which gives the solid
    // count the wireframe counts are held against.
    EXPECT_EQ(countFilled(), 64);
    for (const D3D11_RASTERIZER_DESC* preset :
         {&Presets::WireframeCullBack, &Presets::WireframeCullBackCCW,
          &Presets::WireframeCullBackMSAA, &Presets::WireframeCullBackCCWMSAA,
          &Presets::WireframeCullNone, &Presets::WireframeCullNoneCCW,
          &Presets::WireframeCullNoneMSAA, &Presets::WireframeCullNoneCCWMSAA}) {
        clear({0, 0, 0, 0});
        bindTargets(false);
        draw(solidProgram(device.rasterizerStates.get(*preset)),
             quad(-0.5f, 0.5f, 0.5f, -0.5f, 0.5f), {1, 1, 1, 1});
        // The quad is clockwise, so it is a back face only when the preset makes counter-clockwise
        // the front, and it vanishes only if back faces are culled too. Both settings are read
        // from the preset, not from its name.
        const bool culled = preset->CullMode == D3D11_CULL_BACK && preset->FrontCounterClockwise;
        const int filled = countFilled();
        if (culled) {
            EXPECT_EQ(filled, 0);
        } else {
            // The outline of an 8 x 8 square has 28 pixels, and the diagonal shared by the two
            // triangles adds about 6. The bounds leave room for line rasterization rules but
            // exclude the 64 of a solid fill.
            EXPECT_GT(filled, 20);
            EXPECT_LT(filled, 50);
        }
    }
}

TEST_F(PresetTest, DepthBiasPushesTheSurfaceAway) {
    for (bool biased : {false, true}) {
        clear({0, 0, 0, 0}, 1.0f);
        bindTargets(true);
        // With the default depth state this red quad passes against 1 and stores 0.5, the depth
        // the second quad is tested against.
        draw(solidProgram(device.rasterizerStates.get(Presets::CullNone)), quad(-1, 1, 1, -1, 0.5f),
             {1, 0, 0, 1});
        // Both quads are at the same z. Unbiased, 0.5 <= 0.5 passes and the pixel turns green;
        // with the bias the second quad ends up behind the first and red stays, so the green
        // channel alone tells the cases apart.
        const D3D11_RASTERIZER_DESC& second =
            biased ? Presets::DepthBiasCullNone : Presets::CullNone;
        draw(solidProgram(device.rasterizerStates.get(second), nullptr,
                          device.depthStencilStates.get(Presets::DepthLessEqual)),
             quad(-1, 1, 1, -1, 0.5f), {0, 1, 0, 1});
        immediate()->OMSetRenderTargets(0, nullptr, nullptr);
        EXPECT_EQ(pixel(8, 8)[1], biased ? 0.0f : 1.0f) << (biased ? "biased" : "unbiased");
    }
}

// Adds a tiny texture with known texels and a quad that samples it. Each lookup is a full draw
// through one sampler preset, with the coordinates passed as pixel constants, and the answer is
// read from a single pixel.
class SamplerPresetTest : public PresetTest {
protected:
    void SetUp() override {
        PresetTest::SetUp();
        // 2 x 2 texels: red, green / blue, white; mip 1 is grey.
        const float top[16] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1};
        const float mip1[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        D3D11_TEXTURE2D_DESC desc;
        desc.Width = desc.Height = 2;
        desc.MipLevels = 2;
        desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        // Row pitches in bytes: two texels of 16 bytes make 32 on level 0, and the single texel of
        // level 1 makes 16.
        const D3D11_SUBRESOURCE_DATA data[2] = {{top, 32, 0}, {mip1, 16, 0}};
        auto texture = device.createTexture2D(desc, data);
        view = device.createShaderResourceView(texture.get(), nullptr);
        sampleAt = device.shaders.getPixelShader("Shaders/Test/SampleScaled_PS.cso")->shader.get();
        sampleLod = device.shaders.getPixelShader("Shaders/Test/SampleLod_PS.cso")->shader.get();
        const float quadVertices[] = {-1, 1, 0, 1, 1, 0, 1, -1, 0, -1, -1, 0};
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        vertices = device.createVertexBuffer(sizeof(quadVertices), quadVertices);
        indexBuffer = device.createIndexBuffer(sizeof(indices), indices);
    }

    // The colour the sampler gives at (u, v), through `shader` with the given constants.
    // Reads `source`, the fixture's texture when null, or no texture at all with `emptySlot`.
    Colour sample(const D3D11_SAMPLER_DESC& preset, ID3D11PixelShader* shader, Colour constants,
                  ID3D11ShaderResourceView* source = nullptr, bool emptySlot = false) {
        clear({0, 0, 0, 0});
        bindTargets(false);
        setPixelConstants(constants);
        device.context.applyProgram(PassProgram(texturedVertexShader, shader,
                                                device.rasterizerStates.get(Presets::CullNone)));
        device.context.bindMesh(vertices.get(), 12, indexBuffer.get(), DXGI_FORMAT_R16_UINT,
                                InputLayouts::Pos1_Vertex, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        // emptySlot wins over source, and source over the fixture's own texture. Slot 0 is set for
        // each lookup, since an earlier one may have left another texture there.
        ID3D11ShaderResourceView* bound = emptySlot ? nullptr : source ? source : view.get();
        device.context.setPixelShaderResources(0, 1, &bound);
        device.context.setSampler(ShaderStage::Pixel, 0, device.samplerStates.get(preset));
        immediate()->DrawIndexed(6, 0, 0);
        return pixel(0, 0);
    }
    Colour sampleAtCoordinates(const D3D11_SAMPLER_DESC& preset, float u, float v) {
        // Here (u, v) goes into the last two constants, whereas the sampleLod calls put the
        // coordinates first and the mip level third.
        return sample(preset, sampleAt, {0, 0, u, v});
    }

    ComPtr<ID3D11ShaderResourceView> view;
    ID3D11PixelShader* sampleAt = nullptr;
    ID3D11PixelShader* sampleLod = nullptr;
    ComPtr<ID3D11Buffer> vertices;
    ComPtr<ID3D11Buffer> indexBuffer;
};

TEST_F(SamplerPresetTest, AddressModesAndBorderColours) {
    const Colour red{1, 0, 0, 1}, green{0, 1, 0, 1};
    struct Case {
        const char* name;
        const D3D11_SAMPLER_DESC* preset;
        float u, v;
        Colour expected;
    };
    // The texel centres are at 0.25 and 0.75. Thus u = 1.25 wraps to 0.25, red, or clamps to the
    // right column, green. At u = 1 a bilinear filter lies halfway between the green centre and
    // the next one, which is red again when wrapping, hence 0.5 and 0.5. With v = 0.25 the lower
    // row adds nothing, and at (2, 2) all filtered texels lie outside, leaving the pure border
    // colour.
    const Case cases[] = {
        {"PointWrap wraps to the left column", &Presets::PointWrap, 1.25f, 0.25f, red},
        {"PointClamp clamps to the right column", &Presets::PointClamp, 1.25f, 0.25f, green},
        {"PointBorder", &Presets::PointBorder, 1.25f, 0.25f, {0, 0, 0, 0}},
        {"BilinearClamp at the edge", &Presets::BilinearClamp, 1.0f, 0.25f, green},
        {"BilinearWrap across the edge", &Presets::BilinearWrap, 1.0f, 0.25f, {0.5f, 0.5f, 0, 1}},
        {"BilinearClamp between texels", &Presets::BilinearClamp, 0.5f, 0.25f, {0.5f, 0.5f, 0, 1}},
        {"BilinearBorder", &Presets::BilinearBorder, 2.0f, 2.0f, {0, 0, 0, 0}},
        {"BilinearBorderBlack", &Presets::BilinearBorderBlack, 2.0f, 2.0f, {0, 0, 0, 1}},
        {"BilinearBorderWhiteTransparent",
         &Presets::BilinearBorderWhiteTransparent,
         2.0f,
         2.0f,
         {1, 1, 1, 0}},
        {"BilinearBorderWhite", &Presets::BilinearBorderWhite, 2.0f, 2.0f, {1, 1, 1, 1}},
        {"TrilinearWrap", &Presets::TrilinearWrap, 1.25f, 0.25f, red},
    };
    for (const Case& c : cases)
        expectColour(sampleAtCoordinates(*c.preset, c.u, c.v), c.expected, c.name);
}

// A texture of one texel reads as that texel through any filter and wrapping address mode, and
// as the border colour outside the texture through a border mode.
TEST_F(SamplerPresetTest, SingleTexelTextureReadsItsTexelOrTheBorder) {
    const float teal[4] = {0, 0.5f, 0.5f, 1};
    D3D11_TEXTURE2D_DESC desc;
    desc.Width = desc.Height = 1;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    const D3D11_SUBRESOURCE_DATA data{teal, 16, 0};
    const auto texel =
        device.createShaderResourceView(device.createTexture2D(desc, &data).get(), nullptr);
    const Colour expected{0, 0.5f, 0.5f, 1};
    struct Case {
        const char* name;
        const D3D11_SAMPLER_DESC* preset;
        float u, v;
        Colour expected;
    };
    // When wrapping, every neighbour the filter takes is the same texel, so even (3.7, -0.4)
    // blends teal with teal. At u = 2 a bilinear filter would take texels 1 and 2, both outside a
    // texture that has only texel 0, so no teal mixes into the border.
    const Case cases[] = {
        {"Anisotropic16Wrap", &Presets::Anisotropic16Wrap, 3.7f, -0.4f, expected},
        {"BilinearWrap", &Presets::BilinearWrap, 0.5f, 0.5f, expected},
        {"BilinearBorderWhite inside", &Presets::BilinearBorderWhite, 0.5f, 0.5f, expected},
        {"BilinearBorderWhite outside", &Presets::BilinearBorderWhite, 2.0f, 2.0f, {1, 1, 1, 1}},
        {"PointBorder outside", &Presets::PointBorder, 2.0f, 0.5f, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        expectColour(sample(*c.preset, sampleAt, {0, 0, c.u, c.v}, texel.get()), c.expected,
                     c.name);
}

// An empty slot reads zero colour whatever filter a wrapping or clamping sampler has (the device
// reads it without filtering, which a software rasterizer would otherwise pay for in full).
TEST_F(SamplerPresetTest, EmptySlotReadsZeroThroughEverySampler) {
    const std::pair<const char*, const D3D11_SAMPLER_DESC*> presets[] = {
        {"Anisotropic16Wrap", &Presets::Anisotropic16Wrap},
        {"BilinearWrap", &Presets::BilinearWrap},
        {"TrilinearClamp", &Presets::TrilinearClamp},
    };
    for (const auto& [name, preset] : presets)
        for (float u : {0.5f, 2.0f}) {
            const Colour read = sample(*preset, sampleAt, {0, 0, u, 0.5f}, nullptr, true);
            // Checks the three colour channels; alpha is left open.
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(read[i], 0.0f) << name << " at u " << u << ", channel " << i;
        }
}

TEST_F(SamplerPresetTest, MipFilteringPicksOrBlendsLevels) {
    // At level 0.25 a mip-point filter stays on level 0; trilinear takes a quarter of level 1.
    const Colour atLevel = sample(Presets::BilinearClamp, sampleLod, {0.25f, 0.25f, 0.25f, 0});
    expectColour(atLevel, {1, 0, 0, 1}, "BilinearClamp");
    const Colour blended = sample(Presets::TrilinearClamp, sampleLod, {0.25f, 0.25f, 0.25f, 0});
    // Three quarters of red plus a quarter of the 0.5 grey: 0.75 + 0.125 = 0.875 for red and
    // alpha, 0.125 for green and blue.
    expectColour(blended, {0.875f, 0.125f, 0.125f, 0.875f}, "TrilinearClamp");
    const Colour point = sample(Presets::PointClamp, sampleLod, {0.25f, 0.25f, 1.0f, 0});
    expectColour(point, {0.5f, 0.5f, 0.5f, 0.5f}, "PointClamp at level 1");
}

TEST_F(SamplerPresetTest, ShadowCompareTestsTheReferenceAgainstTheStoredDepth) {
    DepthTexture shadowMap(device, 1, 1, DXGI_FORMAT_D32_FLOAT);
    // A clear is enough to store the depth. The map has one texel, so the coordinates used for the
    // lookup do not matter inside it.
    immediate()->ClearDepthStencilView(shadowMap.depthStencilView.get(), D3D11_CLEAR_DEPTH, 0.5f,
                                       0);
    auto* compare =
        device.shaders.getPixelShader("Shaders/Test/ShadowCompare_PS.cso")->shader.get();
    // The map is read through the same slot 0 as the colour textures. It is not bound as a depth
    // target at that time, since sample binds the colour target alone.
    ID3D11ShaderResourceView* map = shadowMap.shaderResourceView.get();
    // Less-equal: lit (1) where the reference is not beyond the stored depth.
    EXPECT_EQ(sample(Presets::ShadowCompare, compare, {0.4f, 0, 0, 0}, map)[0], 1.0f);
    // Equality counts as lit; 0.5 is exact in a float, so the comparison has no rounding to fear.
    EXPECT_EQ(sample(Presets::ShadowCompare, compare, {0.5f, 0, 0, 0}, map)[0], 1.0f);
    EXPECT_EQ(sample(Presets::ShadowCompare, compare, {0.6f, 0, 0, 0}, map)[0], 0.0f);
}

// Starts an application of its own instead of using a fixture, so that the sampler count at the
// end covers just the presets requested here.
TEST(PresetCatalogueTest, AnisotropicLevelsAreInOrderAndEveryPresetIsAccepted) {
    // Level 1 is stored at index 0, so a caller has to subtract one from the level it wants.
    for (uint32_t level = 1; level <= 16; ++level)
        EXPECT_EQ(Presets::AnisotropicWrapByLevel[level - 1].MaxAnisotropy, level);
    DeviceTestApplication application;
    ASSERT_TRUE(application.start());
    GraphicsDevice& device = application.device;
    for (const auto& preset : Presets::AnisotropicWrapByLevel)
        EXPECT_NE(device.samplerStates.get(preset), nullptr);
    // Exactly 16 means that each level got a state of its own and that starting the application
    // had made none.
    EXPECT_EQ(device.samplerStates.size(), 16u);
    EXPECT_TRUE(application.loggedErrors().empty());
}

} // namespace
} // namespace Vantor::Testing
