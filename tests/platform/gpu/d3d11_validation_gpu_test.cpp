// Descriptions the original interface refuses are refused here too, with a negative result, so
// that the engine's failure paths run for real, and with a reason that names the field, its value
// and the rule it broke.

#include "platform/gpu/diagnostics.h"
#include "support/gpu_support.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace Vantor::Testing {
namespace {

// Gives each test a new device. The refusals come back as results and must not leave OpenGL errors
// behind, which TearDown checks.
class ValidationTest : public ::testing::Test {
protected:
    void SetUp() override {
        gpu = createGpuDevice();
        ASSERT_TRUE(gpu.device);
    }

    void TearDown() override {
        // The context is null when SetUp stopped at its assertion, since TearDown runs even then.
        if (gpu.context.get())
            expectNoGlError(gpu.context.get());
    }
    ID3D11Device* device() { return gpu.device.get(); }
    ID3D11DeviceContext* context() { return gpu.context.get(); }
    GpuDevice gpu;
};

// Describes a texture with one mip and one slice. The sample description, usage, CPU access and
// misc flags keep the struct's own defaults, which the tests rely on being valid.
D3D11_TEXTURE2D_DESC texture(UINT width, UINT height, DXGI_FORMAT format, UINT bindFlags) {
    D3D11_TEXTURE2D_DESC desc;
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.BindFlags = bindFlags;
    return desc;
}

// Each case starts from the same valid 16 by 8 description and changes it just enough to break one
// rule. The unchanged description is created at the end, which shows that the refusals come from
// the changes.
TEST_F(ValidationTest, InvalidTextureDescriptionsFailNamingTheField) {
    // The two flags are 0x20 and 0x8, hence the 0x28 in the reasons below.
    constexpr UINT rtSrv = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    struct Case {
        const char* what;
        std::function<void(D3D11_TEXTURE2D_DESC&)> change;
        // A part of the expected reason, not all of it; some entries stop in the middle of a
        // bracket.
        const char* reason;
    };
    // The numbers sit just past the limits. A 16 by 8 texture has the mips 16, 8, 4, 2 and 1 wide,
    // five in all, so 6 is one too many, and 16385 is one above the largest width.
    const Case cases[] = {
        {"zero width", [](auto& d) { d.Width = 0; }, "Texture2D: Width 0 (must be 1..16384)"},
        {"zero height", [](auto& d) { d.Height = 0; }, "Height 0 (must be 1..16384)"},
        {"zero array size", [](auto& d) { d.ArraySize = 0; }, "ArraySize 0 (must be 1..2048)"},
        {"too wide", [](auto& d) { d.Width = 16385; }, "Width 16385 (must be 1..16384)"},
        {"more mips than the chain", [](auto& d) { d.MipLevels = 6; }, "MipLevels 6 (must be 0..5"},
        {"unknown format", [](auto& d) { d.Format = DXGI_FORMAT_UNKNOWN; },
         "Format 0 is not a texture format"},
        {"format without a number here", [](auto& d) { d.Format = static_cast<DXGI_FORMAT>(100); },
         "Format 100 is not a texture format"},
        {"depth format as render target", [](auto& d) { d.Format = DXGI_FORMAT_D32_FLOAT; },
         "BindFlags 0x28 with Format 40 (the format cannot be rendered to)"},
        {"typed depth format read by shaders",
         [](auto& d) {
             // Depth binding suits this format, so the shader binding is what gets refused.
             // Reading depth in a shader takes a typeless texture, as the view test below creates.
             d.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
             d.BindFlags = D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE;
         },
         "typed depth format cannot be read by shaders"},
        {"colour format as depth", [](auto& d) { d.BindFlags = D3D11_BIND_DEPTH_STENCIL; },
         "the format holds no depth"},
        {"compressed format as render target", [](auto& d) { d.Format = DXGI_FORMAT_BC1_UNORM; },
         "Format 71 (the format cannot be rendered to)"},
        {"three-channel float as render target",
         [](auto& d) { d.Format = DXGI_FORMAT_R32G32B32_FLOAT; },
         "Format 6 (the format cannot be rendered to)"},
        {"vertex-buffer binding", [](auto& d) { d.BindFlags = D3D11_BIND_VERTEX_BUFFER; },
         "BindFlags 0x1 "},
        {"multisampled", [](auto& d) { d.SampleDesc.Count = 4; }, "SampleDesc 4, 0"},
        {"cube that is not square",
         [](auto& d) {
             // Six slices are right for a cube, which leaves the base size of 16 by 8 as the only
             // thing wrong.
             d.ArraySize = 6;
             d.MiscFlags = D3D11_RESOURCE_MISC_TEXTURECUBE;
         },
         "TEXTURECUBE with Width 16 and Height 8"},
        {"cube of five faces",
         [](auto& d) {
             // The height is raised to 16 to make the faces square, so the refusal is about the
             // number of faces.
             d.Height = 16;
             d.ArraySize = 5;
             d.MiscFlags = D3D11_RESOURCE_MISC_TEXTURECUBE;
         },
         "ArraySize 5 (must be a multiple of 6)"},
        {"mip generation without render target",
         [](auto& d) {
             // Generating mips needs the render target binding as well; with shader reading alone
             // the flags are 0x8.
             d.BindFlags = D3D11_BIND_SHADER_RESOURCE;
             d.MiscFlags = D3D11_RESOURCE_MISC_GENERATE_MIPS;
         },
         "GENERATE_MIPS with BindFlags 0x8"},
        {"immutable without data", [](auto& d) { d.Usage = D3D11_USAGE_IMMUTABLE; },
         "Usage immutable without initial data"},
        {"staging with bind flags",
         [](auto& d) {
             // Read access is proper for a staging texture, so only the bind flags kept from the
             // base description are at fault.
             d.Usage = D3D11_USAGE_STAGING;
             d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
         },
         "BindFlags 0x28 with Usage staging (must be 0)"},
        {"default usage with CPU access", [](auto& d) { d.CPUAccessFlags = D3D11_CPU_ACCESS_READ; },
         "CPUAccessFlags 0x20000 with Usage 0, default (must be 0)"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so that one change does not carry over into the next.
        D3D11_TEXTURE2D_DESC desc = texture(16, 8, DXGI_FORMAT_R8G8B8A8_UNORM, rtSrv);
        c.change(desc);
        ComPtr<ID3D11Texture2D> created;
        EXPECT_TRUE(
            failedBecause(device()->CreateTexture2D(&desc, nullptr, created.put()), c.reason))
            << c.what;
        // A refused creation must leave the output pointer null.
        EXPECT_FALSE(created) << c.what;
    }
    D3D11_TEXTURE2D_DESC valid = texture(16, 8, DXGI_FORMAT_R8G8B8A8_UNORM, rtSrv);
    ComPtr<ID3D11Texture2D> created;
    EXPECT_EQ(device()->CreateTexture2D(&valid, nullptr, created.put()), S_OK);
}

TEST_F(ValidationTest, InvalidVolumeDescriptionsNameTheVolume) {
    D3D11_TEXTURE3D_DESC desc;
    desc.Width = 8;
    desc.Height = 8;
    // One above the limit, while the other fields are valid.
    desc.Depth = 2049;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    ComPtr<ID3D11Texture3D> created;
    EXPECT_TRUE(failedBecause(device()->CreateTexture3D(&desc, nullptr, created.put()),
                              "Texture3D: Depth 2049 (must be 1..2048)"));
    // The depth is valid again, and the format is one that holds depth, so the binding itself is
    // what a volume refuses.
    desc.Depth = 8;
    desc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    desc.Format = DXGI_FORMAT_D32_FLOAT;
    EXPECT_TRUE(failedBecause(device()->CreateTexture3D(&desc, nullptr, created.put()),
                              "a 3D texture cannot be a depth stencil"));
}

TEST_F(ValidationTest, InvalidBufferDescriptionsFailNamingTheField) {
    struct Case {
        const char* what;
        D3D11_BUFFER_DESC desc;
        // Whether the creation gets initial data. An immutable buffer needs it, so the case about
        // CPU access passes data to get beyond that rule.
        bool withData;
        const char* reason;
    };
    const auto buffer = [](UINT size, D3D11_USAGE usage, UINT bind, UINT cpu) {
        D3D11_BUFFER_DESC desc;
        desc.ByteWidth = size;
        desc.Usage = usage;
        desc.BindFlags = bind;
        desc.CPUAccessFlags = cpu;
        return desc;
    };
    // 20 is not a multiple of 16, the unit of constant buffer sizes. The 0x5 in the third case
    // joins the constant buffer flag 0x4 and the vertex buffer flag 0x1.
    const Case cases[] = {
        {"zero size", buffer(0, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0), false,
         "Buffer: ByteWidth 0 (must be at least 1)"},
        {"constant buffer of 20 bytes",
         buffer(20, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE), false,
         "ByteWidth 20 of a constant buffer (must be a multiple of 16 up to 65536)"},
        {"constant buffer bound as vertices too",
         buffer(16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER | D3D11_BIND_VERTEX_BUFFER, 0),
         false, "BindFlags 0x5 (a constant buffer binds as nothing else)"},
        {"immutable without data", buffer(16, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0),
         false, "Usage immutable without initial data"},
        {"dynamic without write access",
         buffer(16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, 0), false,
         "CPUAccessFlags 0x0 with Usage 2, dynamic (must be write"},
        {"immutable with CPU access",
         buffer(16, D3D11_USAGE_IMMUTABLE, D3D11_BIND_INDEX_BUFFER, D3D11_CPU_ACCESS_WRITE), true,
         "CPUAccessFlags 0x10000 with Usage 1, immutable (must be 0)"},
    };
    // Must be at least as large as the buffers created with data; the one such case takes 16
    // bytes.
    const uint8_t data[64] = {};
    for (const Case& c : cases) {
        D3D11_SUBRESOURCE_DATA initial;
        initial.pSysMem = data;
        ComPtr<ID3D11Buffer> created;
        EXPECT_TRUE(failedBecause(
            device()->CreateBuffer(&c.desc, c.withData ? &initial : nullptr, created.put()),
            c.reason))
            << c.what;
    }
}

// Works through the three kinds of view. After a refusal the bad field is put right before the
// next one is broken, so that each reason can come from one cause only.
TEST_F(ValidationTest, ViewsOutsideTheirResourceOrOfTheWrongKindFail) {
    // The last two arguments ask for 2 mips and 3 array slices, the limits that the reasons below
    // quote.
    auto colour = createTexture2D(device(), 16, 16, DXGI_FORMAT_R8G8B8A8_UNORM,
                                  D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 2, 3);
    // A typeless texture leaves the type to its views: a depth view reads it as D32_FLOAT and a
    // shader view as R32_FLOAT.
    auto depth = createTexture2D(device(), 16, 16, DXGI_FORMAT_R32_TYPELESS,
                                 D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE);
    auto readOnly =
        createTexture2D(device(), 16, 16, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);

    D3D11_RENDER_TARGET_VIEW_DESC rtv{};
    rtv.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    rtv.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
    ComPtr<ID3D11RenderTargetView> rtView;
    // The fields are the mip, the first slice and the number of slices. Mips count from 0, so with
    // two of them the last valid index is 1.
    rtv.Texture2DArray = {2, 0, 1}; // mip 2 of 2
    EXPECT_TRUE(failedBecause(device()->CreateRenderTargetView(colour.get(), &rtv, rtView.put()),
                              "RenderTargetView: MipSlice 2 (must be 0..1)"));
    // The first slice exists, but 2 + 2 = 4 goes past the 3 there are, so the check has to look at
    // the sum.
    rtv.Texture2DArray = {0, 2, 2}; // slices 2 and 3 of 3
    EXPECT_TRUE(failedBecause(device()->CreateRenderTargetView(colour.get(), &rtv, rtView.put()),
                              "FirstArraySlice 2, ArraySize 2 (the texture has 3 array slices)"));
    // The range is valid again, which leaves the format as the only fault.
    rtv.Texture2DArray = {0, 0, 1};
    rtv.Format = DXGI_FORMAT_R16G16B16A16_FLOAT; // another family
    EXPECT_TRUE(failedBecause(device()->CreateRenderTargetView(colour.get(), &rtv, rtView.put()),
                              "Format 10 (not of the family of the texture's Format 28)"));
    // Without a description the view takes its format from the texture, so what is left to refuse
    // is the missing binding.
    EXPECT_TRUE(
        failedBecause(device()->CreateRenderTargetView(readOnly.get(), nullptr, rtView.put()),
                      "BindFlags 0x8 lack render target"));
    EXPECT_TRUE(failedBecause(device()->CreateRenderTargetView(depth.get(), nullptr, rtView.put()),
                              "BindFlags 0x48 lack render target"));

    D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
    srv.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
    ComPtr<ID3D11ShaderResourceView> srView;
    // The fields are the first mip, the number of mips, the first slice and the number of slices:
    // 1 + 2 = 3 mips exceed the 2 there are.
    srv.Texture2DArray = {1, 2, 0, 3}; // mips 1 and 2 of 2
    EXPECT_TRUE(failedBecause(device()->CreateShaderResourceView(colour.get(), &srv, srView.put()),
                              "MostDetailedMip 1, MipLevels 2 (the texture has 2 mips)"));
    srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE; // not a cube
    srv.TextureCube = {0, 1};
    EXPECT_TRUE(failedBecause(device()->CreateShaderResourceView(colour.get(), &srv, srView.put()),
                              "ViewDimension 9 (the texture is not a cube)"));
    // A typeless texture needs a description that names the type.
    EXPECT_TRUE(
        failedBecause(device()->CreateShaderResourceView(depth.get(), nullptr, srView.put()),
                      "Format 39 (a view needs a typed format"));
    // This format belongs to the texture's R32 family, so it passes the family check and is
    // refused because shaders cannot read a depth format.
    srv.Format = DXGI_FORMAT_D32_FLOAT;
    srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    srv.Texture2D = {0, 1};
    EXPECT_TRUE(failedBecause(device()->CreateShaderResourceView(depth.get(), &srv, srView.put()),
                              "Format 40 (cannot be read by shaders)"));
    // The same view with the colour format of the family succeeds, so the refusal above came from
    // the format alone.
    srv.Format = DXGI_FORMAT_R32_FLOAT;
    EXPECT_EQ(device()->CreateShaderResourceView(depth.get(), &srv, srView.put()), S_OK);

    ComPtr<ID3D11DepthStencilView> dsView;
    EXPECT_TRUE(failedBecause(device()->CreateDepthStencilView(colour.get(), nullptr, dsView.put()),
                              "DepthStencilView: the texture's BindFlags 0x28 lack depth stencil"));
    D3D11_DEPTH_STENCIL_VIEW_DESC dsv{};
    dsv.Format = DXGI_FORMAT_D24_UNORM_S8_UINT; // another family than R32
    dsv.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    EXPECT_TRUE(failedBecause(device()->CreateDepthStencilView(depth.get(), &dsv, dsView.put()),
                              "Format 45 (not of the family of the texture's Format 39)"));
    // With a depth format of the right family the same description is accepted.
    dsv.Format = DXGI_FORMAT_D32_FLOAT;
    EXPECT_EQ(device()->CreateDepthStencilView(depth.get(), &dsv, dsView.put()), S_OK);
}

// A description starts with its struct's defaults, and single fields are then pushed out of range.
// The defaults have to be valid, or another field could be named first.
TEST_F(ValidationTest, StatesWithOutOfRangeFieldsFailNamingTheField) {
    D3D11_BLEND_DESC blend;
    blend.RenderTarget[0].SrcBlend = static_cast<D3D11_BLEND>(0);
    ComPtr<ID3D11BlendState> blendState;
    EXPECT_TRUE(failedBecause(device()->CreateBlendState(&blend, blendState.put()),
                              "BlendState: RenderTarget[0].SrcBlend 0 (must be 1..11 or 14..19)"));
    // Back to the defaults, so that the bad SrcBlend does not hide the next fault.
    blend = {};
    // Without this flag Direct3D uses the first entry for all targets, and entry 5 would not
    // matter.
    blend.IndependentBlendEnable = TRUE;
    blend.RenderTarget[5].BlendOpAlpha = static_cast<D3D11_BLEND_OP>(6);
    EXPECT_TRUE(failedBecause(device()->CreateBlendState(&blend, blendState.put()),
                              "RenderTarget[5].BlendOpAlpha 6 (must be 1..5)"));

    D3D11_DEPTH_STENCIL_DESC depth;
    depth.DepthFunc = static_cast<D3D11_COMPARISON_FUNC>(9);
    ComPtr<ID3D11DepthStencilState> depthState;
    EXPECT_TRUE(failedBecause(device()->CreateDepthStencilState(&depth, depthState.put()),
                              "DepthStencilState: DepthFunc 9 (must be 1..8)"));
    depth = {};
    // The back face has its own set of fields, and the reason has to say which face it means.
    depth.BackFace.StencilPassOp = static_cast<D3D11_STENCIL_OP>(0);
    EXPECT_TRUE(failedBecause(device()->CreateDepthStencilState(&depth, depthState.put()),
                              "BackFace.StencilPassOp 0 (must be 1..8)"));

    D3D11_RASTERIZER_DESC rasterizer;
    rasterizer.CullMode = static_cast<D3D11_CULL_MODE>(0);
    ComPtr<ID3D11RasterizerState> rasterizerState;
    EXPECT_TRUE(failedBecause(device()->CreateRasterizerState(&rasterizer, rasterizerState.put()),
                              "RasterizerState: CullMode 0 (must be 1..3)"));

    D3D11_SAMPLER_DESC sampler;
    sampler.Filter = D3D11_FILTER_ANISOTROPIC;
    sampler.MaxAnisotropy = 17;
    ComPtr<ID3D11SamplerState> samplerState;
    EXPECT_TRUE(failedBecause(device()->CreateSamplerState(&sampler, samplerState.put()),
                              "SamplerState: MaxAnisotropy 17 (must be 0..16)"));
    // 16 is the highest value allowed, so from here on only the order of the two LOD limits can be
    // refused.
    sampler.MaxAnisotropy = 16;
    sampler.MinLOD = 2.0f;
    sampler.MaxLOD = 1.0f;
    EXPECT_TRUE(failedBecause(device()->CreateSamplerState(&sampler, samplerState.put()),
                              "MinLOD 2 (must be at most MaxLOD)"));
    // 0 is below MaxLOD 1, so the same description now succeeds, which also shows that an
    // anisotropy of 16 is accepted.
    sampler.MinLOD = 0.0f;
    EXPECT_EQ(device()->CreateSamplerState(&sampler, samplerState.put()), S_OK);
}

TEST_F(ValidationTest, ShadersMustBeSpirvOfTheirStage) {
    // The files end in .cso but hold SPIR-V modules, so each can be offered to the other stage
    // below.
    const auto vertex = readBytes("Shaders/Core/Passthrough/Vertex/Pos1_VS.cso");
    const auto pixel = readBytes("Shaders/Core/Passthrough/Pixel/PosHLoadTex_PS.cso");
    ComPtr<ID3D11VertexShader> vs;
    ComPtr<ID3D11PixelShader> ps;
    EXPECT_EQ(device()->CreateVertexShader(vertex.data(), vertex.size(), nullptr, vs.put()), S_OK);
    // Both modules are valid; what is refused is the stage recorded in them, which must match the
    // function that creates the shader.
    EXPECT_TRUE(
        failedBecause(device()->CreateVertexShader(pixel.data(), pixel.size(), nullptr, vs.put()),
                      "VertexShader: the module is a pixel shader, not a vertex shader"));
    EXPECT_TRUE(
        failedBecause(device()->CreatePixelShader(vertex.data(), vertex.size(), nullptr, ps.put()),
                      "PixelShader: the module is a vertex shader, not a pixel shader"));
    // The text is 24 bytes long, longer than the 20-byte header of a module, so it gets beyond the
    // length check and fails on the magic number.
    const std::string garbage = "DXBC not a module at all";
    EXPECT_TRUE(failedBecause(
        device()->CreatePixelShader(garbage.data(), garbage.size(), nullptr, ps.put()),
        "bytecode of 24 bytes is not a SPIR-V module (no SPIR-V magic number)"));
    // The first half still begins with the magic number, so this refusal has to come from a
    // different check than the one above.
    std::vector<uint8_t> truncated(pixel.begin(), pixel.begin() + pixel.size() / 2);
    EXPECT_TRUE(failedBecause(
        device()->CreatePixelShader(truncated.data(), truncated.size(), nullptr, ps.put()),
        "is not a SPIR-V module"));
    // With a size of 0 the length has to be checked before the null pointer is read.
    EXPECT_TRUE(failedBecause(device()->CreatePixelShader(nullptr, 0, nullptr, ps.put()),
                              "(shorter than a module header)"));
}

// The module with the name of its entry point changed, which the driver's specialization for
// "main" then rejects: a module that is valid SPIR-V yet fails inside the driver.
std::vector<uint8_t> withEntryPointRenamed(std::vector<uint8_t> module, const char* name) {
    constexpr uint32_t opEntryPoint = 15;
    // A module starts with a header of five words, 20 bytes, and its instructions follow without
    // gaps. Each begins with a word that holds the opcode in the low 16 bits and the instruction's
    // length in words in the high 16. The walk steps by that length, so it needs a well-formed
    // module.
    for (size_t at = 5 * 4; at + 4 <= module.size();) {
        uint32_t word;
        // Copied out because a byte vector promises no alignment for a 32-bit read.
        std::memcpy(&word, &module[at], 4);
        if ((word & 0xFFFF) == opEntryPoint) {
            // The name follows the opcode word, the stage and the function's id, so it starts 12
            // bytes in. Exactly four bytes are replaced: the new name must be as long as "main",
            // so that the terminator and the instruction's length stay right.
            std::memcpy(&module[at + 3 * 4], name, 4);
            return module;
        }
        // For example, 0x0006000F is opcode 15 with 6 words, and an instruction of 6 words moves
        // the position on by 24 bytes.
        at += 4 * (word >> 16);
    }
    // Records a failure and returns the module unchanged, because a function with a result cannot
    // stop the test itself.
    ADD_FAILURE() << "the module has no entry point";
    return module;
}

// Creates a texture, two views, a buffer and a shader right after a rejection by the driver. An
// error left over from the rejection could be blamed on one of them.
TEST_F(ValidationTest, ARejectedShaderLeavesOtherCreationsUnharmed) {
    const auto pixel = readBytes("Shaders/Core/Passthrough/Pixel/PosHLoadTex_PS.cso");
    const auto renamed = withEntryPointRenamed(pixel, "mai2");
    ComPtr<ID3D11PixelShader> ps;
    ASSERT_TRUE(failedBecause(
        device()->CreatePixelShader(renamed.data(), renamed.size(), nullptr, ps.put()),
        "PixelShader: the driver rejected the module"));
    // The rejection is reported through the result alone, and no debug message may remain from it.
    EXPECT_TRUE(Platform::Gpu::takeGlDebugMessages().empty());

    const auto texture2D = createTexture2D(device(), 4, 4, DXGI_FORMAT_R8G8B8A8_UNORM,
                                           D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
    ASSERT_TRUE(texture2D);
    EXPECT_TRUE(createRenderTargetView(device(), texture2D.get()));
    EXPECT_TRUE(createShaderResourceView(device(), texture2D.get()));
    D3D11_BUFFER_DESC constants{};
    constants.ByteWidth = 64;
    constants.Usage = D3D11_USAGE_DYNAMIC;
    constants.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    constants.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    ComPtr<ID3D11Buffer> buffer;
    ASSERT_EQ(device()->CreateBuffer(&constants, nullptr, buffer.put()), S_OK);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Mapping goes through the context, so this checks that the context still works, not only the
    // device.
    EXPECT_EQ(context()->Map(buffer.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
    context()->Unmap(buffer.get(), 0);
    // The module with its own entry point name is accepted, so the changed name was the cause of
    // the rejection.
    EXPECT_EQ(device()->CreatePixelShader(pixel.data(), pixel.size(), nullptr, ps.put()), S_OK);
}

// The layout is checked against the inputs of the vertex shader module passed with it. That shader
// reads one input, POSITION0 at location 0.
TEST_F(ValidationTest, InputLayoutsMustFeedEveryShaderInput) {
    const auto signature = readBytes("Shaders/Core/Passthrough/Vertex/Pos1_VS.cso");
    // Returns only the result; the layout itself is released when the lambda ends.
    const auto create = [&](std::vector<D3D11_INPUT_ELEMENT_DESC> elements) {
        ComPtr<ID3D11InputLayout> layout;
        return device()->CreateInputLayout(elements.data(), UINT(elements.size()), signature.data(),
                                           signature.size(), layout.put());
    };
    // All elements come from buffer slot 0 and advance per vertex. The caller gives the byte
    // offset: 12 follows a position of three 4-byte floats.
    const auto element = [](const char* semantic, UINT index, DXGI_FORMAT format, UINT offset) {
        return D3D11_INPUT_ELEMENT_DESC{
            semantic, index, format, 0, offset, D3D11_INPUT_PER_VERTEX_DATA, 0};
    };
    EXPECT_EQ(create({element("POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0)}), S_OK);
    // Extra elements the shader does not read are allowed.
    EXPECT_EQ(create({element("POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0),
                      element("TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 12)}),
              S_OK);
    EXPECT_TRUE(failedBecause(create({element("TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0)}),
                              "no element feeds the shader input at location 0 (POSITION0)"));
    // The semantic matches here, so the refusal is about the type: an integer format cannot feed
    // an input that reads floats.
    EXPECT_TRUE(failedBecause(
        create({element("POSITION", 0, DXGI_FORMAT_R32G32B32_UINT, 0)}),
        "location 0 (POSITION0) reads floats but its element's format gives integers"));
    // TEXCOORD was accepted above as an unused extra, whereas this semantic is not bound to any
    // shader input location at all.
    EXPECT_TRUE(failedBecause(create({element("POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0),
                                      element("SHININESS", 0, DXGI_FORMAT_R32_FLOAT, 12)}),
                              "element 1 (SHININESS0) has a semantic no shader input is bound to"));
    EXPECT_TRUE(failedBecause(create({element("POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0),
                                      element("POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 12)}),
                              "element 1 (POSITION0) repeats a semantic"));
    // A block-compressed format describes 4 by 4 pixel blocks, so it has no meaning for a single
    // vertex.
    EXPECT_TRUE(failedBecause(create({element("POSITION", 0, DXGI_FORMAT_BC1_UNORM, 0)}),
                              "Format 71 is not a vertex format"));
    EXPECT_TRUE(failedBecause(create({}), "InputLayout: no elements"));
}

TEST_F(ValidationTest, DriverErrorsReachTheDebugMessages) {
    // An OpenGL error the layer itself never makes: binding a texture name nobody generated.
    glBindTexture(GL_TEXTURE_2D, 0x7fffffff);
    // Binding one bad name makes one error, so exactly one message is expected. It arrives only in
    // a debug context, which is what the assertion's text points to.
    const std::vector<std::string> messages = Platform::Gpu::takeGlDebugMessages();
    ASSERT_EQ(messages.size(), 1u) << "the context is not a debug context";
    EXPECT_NE(messages[0].find("GL_INVALID_OPERATION"), std::string::npos) << messages[0];
    // The error also sits in the context's error flag, apart from the message. It is taken here
    // because the check in TearDown would otherwise find it and fail the test.
    EXPECT_EQ(Platform::Gpu::takeGlError(context()), unsigned{GL_INVALID_OPERATION});
}

} // namespace
} // namespace Vantor::Testing
