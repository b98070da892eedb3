// The creation operations with their messages, the state caches and the shared constant buffers.

#include "graphics/graphics_device.h"
#include "graphics/render_state_presets.h"
#include "support/device_application.h"

#include <gtest/gtest.h>

#include <functional>

namespace Vantor::Testing {
namespace {

namespace Presets = RenderStatePresets;
using Messages = std::vector<std::string>;

class ResourceFactoryTest : public ::testing::Test {
protected:
    // Stops the test before its body if the application does not start.
    void SetUp() override { ASSERT_TRUE(application.start()); }
    DeviceTestApplication application;
    // Must stay below application: members are initialised in declaration order, and this
    // reference binds to a part of it.
    GraphicsDevice& device = application.device;
};

TEST_F(ResourceFactoryTest, FailedCreationsLogTheirMessageThenTheReasonAndReturnNull) {
    // Zeroed descriptions have zero sizes as well, but the format is what gets reported.
    D3D11_TEXTURE2D_DESC emptyTexture{};
    D3D11_TEXTURE3D_DESC emptyVolume{};
    // Four bytes are too few for a SPIR-V header of five 32-bit words. The same array gives the
    // vertex buffer case a non-null source, so that its size is the only thing wrong.
    const uint8_t bytes[4] = {};
    const D3D11_INPUT_ELEMENT_DESC element{
        "POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    // Shared by the input layout, vertex shader and pixel shader cases, which differ only in the
    // prefix naming the object.
    const std::string notSpirv = "bytecode of 4 bytes is not a SPIR-V module (shorter than a "
                                 "module header)";
    // Turning each result into a bool lets creators with different ComPtr types share one table.
    // The lambdas capture by reference, so the locals they use must outlive the loop.
    struct Case {
        std::function<bool()> creates;
        std::string message;
        std::string reason;
    };
    // Each row breaks one rule. For example, 20 bytes is within the constant buffer limit but is
    // not a multiple of 16.
    const Case cases[] = {
        {[&] { return bool(device.createVertexBuffer(0, bytes)); },
         "Failed to create vertex buffer.", "Buffer: ByteWidth 0 (must be at least 1)"},
        {[&] { return bool(device.createIndexBuffer(16, nullptr)); },
         "Failed to create index buffer.", "Buffer: Usage immutable without initial data"},
        {[&] { return bool(device.createConstantBuffer(20)); }, "Failed to create constant buffer.",
         "Buffer: ByteWidth 20 of a constant buffer (must be a multiple of 16 up to 65536)"},
        {[&] { return bool(device.createTexture2D(emptyTexture)); }, "Failed to create 2D texture.",
         "Texture2D: Format 0 is not a texture format here"},
        {[&] { return bool(device.createTexture3D(emptyVolume)); }, "Failed to create 3D texture.",
         "Texture3D: Format 0 is not a texture format here"},
        {[&] { return bool(device.createRenderTargetView(nullptr, nullptr)); },
         "Unable to create render target view.", "RenderTargetView: the resource is null"},
        {[&] { return bool(device.createDepthStencilView(nullptr, nullptr)); },
         "Unable to create depth stencil view.", "DepthStencilView: the resource is null"},
        {[&] { return bool(device.createShaderResourceView(nullptr, nullptr)); },
         "Unable to create shader resource view.", "ShaderResourceView: the resource is null"},
        {[&] { return bool(device.createInputLayout(&element, 1, bytes, sizeof(bytes))); },
         "Unable to create input layout with provided description and shader bytecode.",
         "InputLayout: " + notSpirv},
        {[&] { return bool(device.createVertexShader(bytes, sizeof(bytes))); },
         "Failed attempting to create vertex shader.", "VertexShader: " + notSpirv},
        {[&] { return bool(device.createPixelShader(bytes, sizeof(bytes))); },
         "Failed attempting to create pixel shader.", "PixelShader: " + notSpirv},
    };
    Messages expected;
    // The expected log grows in the order the cases run, two lines for each of the eleven, and is
    // compared once as a whole. A missing, extra or misplaced line anywhere therefore fails the
    // test.
    for (const Case& c : cases) {
        EXPECT_FALSE(c.creates()) << c.message;
        expected.insert(expected.end(), {c.message, c.reason});
    }
    EXPECT_EQ(application.loggedErrors(), expected);
}

TEST_F(ResourceFactoryTest, WithoutADeviceTheReasonSaysSo) {
    // The factory methods stay callable after shutdown. 16 is a valid constant buffer size, so the
    // absent device is the only possible cause of the failure.
    device.shutdown();
    EXPECT_FALSE(device.createConstantBuffer(16));
    EXPECT_EQ(application.loggedErrors(),
              (Messages{"Failed to create constant buffer.",
                        "GraphicsDevice: no device; initialize has not succeeded"}));
}

TEST_F(ResourceFactoryTest, BuffersTakeTheirFixedParameters) {
    // Four floats fill exactly the 16 bytes requested for the vertex and index buffers.
    const float data[4] = {};
    // The description is copied out, so it stays valid after the temporary buffer passed in is
    // released at the end of the statement.
    const auto describe = [](const ComPtr<ID3D11Buffer>& buffer) {
        D3D11_BUFFER_DESC desc{};
        buffer->GetDesc(&desc);
        return desc;
    };
    const D3D11_BUFFER_DESC vertex = describe(device.createVertexBuffer(16, data));
    // Immutable buffers get their contents at creation and never again, which is why the factory
    // needs initial data for them.
    EXPECT_EQ(vertex.Usage, D3D11_USAGE_IMMUTABLE);
    EXPECT_EQ(vertex.BindFlags, UINT{D3D11_BIND_VERTEX_BUFFER});
    EXPECT_EQ(vertex.CPUAccessFlags, 0u);
    const D3D11_BUFFER_DESC index = describe(device.createIndexBuffer(16, data));
    EXPECT_EQ(index.BindFlags, UINT{D3D11_BIND_INDEX_BUFFER});
    const D3D11_BUFFER_DESC constant = describe(device.createConstantBuffer(64));
    // Dynamic usage and CPU write access go together: both are needed to map the buffer for
    // writing on each update.
    EXPECT_EQ(constant.Usage, D3D11_USAGE_DYNAMIC);
    EXPECT_EQ(constant.BindFlags, UINT{D3D11_BIND_CONSTANT_BUFFER});
    EXPECT_EQ(constant.CPUAccessFlags, UINT{D3D11_CPU_ACCESS_WRITE});
    EXPECT_EQ(constant.ByteWidth, 64u);
}

TEST_F(ResourceFactoryTest, EqualDescriptionsShareOneStateAndDifferentOnesDoNot) {
    D3D11_SAMPLER_DESC copy = Presets::BilinearBorder; // equal, at another address
    ID3D11SamplerState* first = device.samplerStates.get(Presets::BilinearBorder);
    ASSERT_NE(first, nullptr);
    // The lookup goes by contents, not by address, so the copy finds the state made for the preset
    // and adds no entry.
    EXPECT_EQ(device.samplerStates.get(copy), first);
    EXPECT_EQ(device.samplerStates.size(), 1u);
    // Index 3 is the alpha of the border colour. A difference in this one field is enough for a
    // separate state.
    copy.BorderColor[3] = 1.0f; // one float field differs
    ID3D11SamplerState* second = device.samplerStates.get(copy);
    EXPECT_NE(second, first);
    EXPECT_EQ(device.samplerStates.size(), 2u);

    // The second description is a temporary, which again shows that callers need not keep theirs
    // at a fixed address.
    EXPECT_EQ(device.blendStates.get(Presets::AlphaBlend),
              device.blendStates.get(D3D11_BLEND_DESC(Presets::AlphaBlend)));
    EXPECT_NE(device.blendStates.get(Presets::AlphaBlend),
              device.blendStates.get(Presets::AdditiveBlend));
    EXPECT_EQ(device.depthStencilStates.get(Presets::DepthLess),
              device.depthStencilStates.get(Presets::DepthLess));
    EXPECT_EQ(device.rasterizerStates.get(Presets::CullBack),
              device.rasterizerStates.get(Presets::CullBack));
    // Four blend lookups used two distinct descriptions, so two states are held. Each cache counts
    // its own kind only.
    EXPECT_EQ(device.blendStates.size(), 2u);
    EXPECT_EQ(device.depthStencilStates.size(), 1u);
    EXPECT_EQ(device.rasterizerStates.size(), 1u);
}

TEST_F(ResourceFactoryTest, FailedStateCreationStoresNothingAndIsRetried) {
    D3D11_SAMPLER_DESC invalid = Presets::Anisotropic16Wrap;
    // One above the highest accepted value, with the rest of the preset left valid.
    invalid.MaxAnisotropy = 17;
    EXPECT_EQ(device.samplerStates.get(invalid), nullptr);
    // A null result takes no slot in the cache.
    EXPECT_EQ(device.samplerStates.size(), 0u);
    EXPECT_EQ(device.samplerStates.get(invalid), nullptr);
    const std::string message = "Failed to create sampler state with provided description.";
    const std::string reason = "SamplerState: MaxAnisotropy 17 (must be 0..16)";
    // The pair appears twice because the second request tried to create the state again. The
    // shader cache differs here: it remembers failures and stays silent on a repeat.
    EXPECT_EQ(application.loggedErrors(), (Messages{message, reason, message, reason}));

    D3D11_BLEND_DESC badBlend = Presets::AdditiveBlend;
    // The other three caches get one invalid enum value each in an otherwise valid preset, so the
    // reason can name a single field.
    badBlend.RenderTarget[0].BlendOp = static_cast<D3D11_BLEND_OP>(0);
    EXPECT_EQ(device.blendStates.get(badBlend), nullptr);
    D3D11_DEPTH_STENCIL_DESC badDepth = Presets::DepthLess;
    badDepth.DepthFunc = static_cast<D3D11_COMPARISON_FUNC>(0);
    EXPECT_EQ(device.depthStencilStates.get(badDepth), nullptr);
    D3D11_RASTERIZER_DESC badRasterizer = Presets::CullBack;
    badRasterizer.FillMode = static_cast<D3D11_FILL_MODE>(1);
    EXPECT_EQ(device.rasterizerStates.get(badRasterizer), nullptr);
    const Messages logged = application.loggedErrors();
    // Four lines come from the sampler and two from each of the three other states: 4 + 6 = 10.
    // The check is fatal because the lines below index up to 9.
    ASSERT_EQ(logged.size(), 10u);
    EXPECT_EQ(logged[4], "Failed to create blend state with provided description.");
    EXPECT_EQ(logged[5], "BlendState: RenderTarget[0].BlendOp 0 (must be 1..5)");
    EXPECT_EQ(logged[6], "Failed to create depth-stencil state with provided description.");
    EXPECT_EQ(logged[7], "DepthStencilState: DepthFunc 0 (must be 1..8)");
    EXPECT_EQ(logged[8], "Failed to create rasterizer state with provided description.");
    EXPECT_EQ(logged[9], "RasterizerState: FillMode 1 (must be 2 or 3)");
}

// The alignment rounds the size up to a multiple of 16, as constant buffers require. Eight floats
// make 32 bytes.
struct alignas(16) SharedConstants {
    float values[8];
};

// A separate type, and so a separate shared buffer, which is what the test below relies on.
struct alignas(16) OtherConstants {
    float value[4];
};

TEST_F(ResourceFactoryTest, SharedConstantBufferIsOnePerTypeAndStartsZeroed) {
    ConstantBuffer<SharedConstants>& first = device.constantBuffer<SharedConstants>();
    EXPECT_EQ(&device.constantBuffer<SharedConstants>(), &first);
    // The two buffers have unrelated types, so their addresses can only be compared as void
    // pointers.
    EXPECT_NE(static_cast<void*>(&device.constantBuffer<OtherConstants>()),
              static_cast<void*>(&first));
    ASSERT_TRUE(first.buffer);
    D3D11_BUFFER_DESC desc;
    first.buffer->GetDesc(&desc);
    EXPECT_EQ(desc.ByteWidth, sizeof(SharedConstants));
    // The CPU-side copy starts at zero, so a field nobody has set holds a known value.
    for (float value : first.data.values)
        EXPECT_EQ(value, 0.0f);
    // Changing data touches only the CPU copy; update is the step that maps the buffer.
    first.data.values[0] = 1.0f;
    first.update(device.context);
    EXPECT_TRUE(application.loggedErrors().empty());
}

TEST_F(ResourceFactoryTest, FailedMapLogsAndLeavesTheBufferAsItWas) {
    // Filled by hand, because createConstantBuffer makes dynamic buffers and this test needs one
    // that cannot be mapped.
    ConstantBuffer<OtherConstants> immutable;
    const float original[4] = {1, 2, 3, 4};
    D3D11_BUFFER_DESC desc;
    desc.ByteWidth = 16;
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    const D3D11_SUBRESOURCE_DATA data{original, 0, 0};
    // Creation has to succeed, so that the message logged next can only come from the failed map.
    ASSERT_EQ(device.device->CreateBuffer(&desc, &data, immutable.buffer.put()), S_OK);
    immutable.update(device.context);
    ConstantBuffer<OtherConstants> neverCreated; // a failed createConstantBuffer leaves it null
    neverCreated.update(device.context);
    // A null buffer ends in the same message as one that refuses the map. Each update logs a
    // single line, without the reason line that creation failures add.
    EXPECT_EQ(application.loggedErrors(), (Messages{"Unable to map the constant buffer.",
                                                    "Unable to map the constant buffer."}));
}

} // namespace
} // namespace Vantor::Testing
