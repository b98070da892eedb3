// Descriptions the original interface refuses are refused here too, with a negative result, so
// that the engine's failure paths run for real.

#include "support/gpu_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace Vantor::Testing {
namespace {

class ValidationTest : public ::testing::Test {
protected:
    void SetUp() override {
        gpu = createGpuDevice();
        ASSERT_TRUE(gpu.device);
    }

    void TearDown() override {
        if (gpu.context.get())
            expectNoGlError(gpu.context.get());
    }
    ID3D11Device* device() { return gpu.device.get(); }
    GpuDevice gpu;
};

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

TEST_F(ValidationTest, InvalidTextureDescriptionsFail) {
    constexpr UINT rtSrv = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    struct Case {
        const char* what;
        std::function<void(D3D11_TEXTURE2D_DESC&)> change;
    };
    const Case cases[] = {
        {"zero width", [](auto& d) { d.Width = 0; }},
        {"zero height", [](auto& d) { d.Height = 0; }},
        {"zero array size", [](auto& d) { d.ArraySize = 0; }},
        {"too wide", [](auto& d) { d.Width = 16385; }},
        {"more mips than the chain", [](auto& d) { d.MipLevels = 6; }},
        {"unknown format", [](auto& d) { d.Format = DXGI_FORMAT_UNKNOWN; }},
        {"format without a number here", [](auto& d) { d.Format = static_cast<DXGI_FORMAT>(100); }},
        {"depth format as render target", [](auto& d) { d.Format = DXGI_FORMAT_D32_FLOAT; }},
        {"typed depth format read by shaders",
         [](auto& d) {
             d.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
             d.BindFlags = D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE;
         }},
        {"colour format as depth", [](auto& d) { d.BindFlags = D3D11_BIND_DEPTH_STENCIL; }},
        {"compressed format as render target", [](auto& d) { d.Format = DXGI_FORMAT_BC1_UNORM; }},
        {"three-channel float as render target",
         [](auto& d) { d.Format = DXGI_FORMAT_R32G32B32_FLOAT; }},
        {"vertex-buffer binding", [](auto& d) { d.BindFlags = D3D11_BIND_VERTEX_BUFFER; }},
        {"multisampled", [](auto& d) { d.SampleDesc.Count = 4; }},
        {"cube that is not square",
         [](auto& d) {
             d.ArraySize = 6;
             d.MiscFlags = D3D11_RESOURCE_MISC_TEXTURECUBE;
         }},
        {"cube of five faces",
         [](auto& d) {
             d.Height = 16;
             d.ArraySize = 5;
             d.MiscFlags = D3D11_RESOURCE_MISC_TEXTURECUBE;
         }},
        {"mip generation without render target",
         [](auto& d) {
             d.BindFlags = D3D11_BIND_SHADER_RESOURCE;
             d.MiscFlags = D3D11_RESOURCE_MISC_GENERATE_MIPS;
         }},
        {"immutable without data", [](auto& d) { d.Usage = D3D11_USAGE_IMMUTABLE; }},
        {"staging with bind flags",
         [](auto& d) {
             d.Usage = D3D11_USAGE_STAGING;
             d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
         }},
        {"default usage with CPU access",
         [](auto& d) { d.CPUAccessFlags = D3D11_CPU_ACCESS_READ; }},
    };
    for (const Case& c : cases) {
        D3D11_TEXTURE2D_DESC desc = texture(16, 8, DXGI_FORMAT_R8G8B8A8_UNORM, rtSrv);
        c.change(desc);
        ComPtr<ID3D11Texture2D> created;
        EXPECT_LT(device()->CreateTexture2D(&desc, nullptr, created.put()), 0) << c.what;
        EXPECT_FALSE(created) << c.what;
    }
    D3D11_TEXTURE2D_DESC valid = texture(16, 8, DXGI_FORMAT_R8G8B8A8_UNORM, rtSrv);
    ComPtr<ID3D11Texture2D> created;
    EXPECT_EQ(device()->CreateTexture2D(&valid, nullptr, created.put()), S_OK);
}

TEST_F(ValidationTest, InvalidBufferDescriptionsFail) {
    struct Case {
        const char* what;
        D3D11_BUFFER_DESC desc;
        bool withData;
    };
    const auto buffer = [](UINT size, D3D11_USAGE usage, UINT bind, UINT cpu) {
        D3D11_BUFFER_DESC desc;
        desc.ByteWidth = size;
        desc.Usage = usage;
        desc.BindFlags = bind;
        desc.CPUAccessFlags = cpu;
        return desc;
    };
    const Case cases[] = {
        {"zero size", buffer(0, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0), false},
        {"constant buffer of 20 bytes",
         buffer(20, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE),
         false},
        {"constant buffer bound as vertices too",
         buffer(16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER | D3D11_BIND_VERTEX_BUFFER, 0),
         false},
        {"immutable without data", buffer(16, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0),
         false},
        {"dynamic without write access",
         buffer(16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, 0), false},
        {"immutable with CPU access",
         buffer(16, D3D11_USAGE_IMMUTABLE, D3D11_BIND_INDEX_BUFFER, D3D11_CPU_ACCESS_WRITE), true},
    };
    const uint8_t data[64] = {};
    for (const Case& c : cases) {
        D3D11_SUBRESOURCE_DATA initial;
        initial.pSysMem = data;
        ComPtr<ID3D11Buffer> created;
        EXPECT_LT(device()->CreateBuffer(&c.desc, c.withData ? &initial : nullptr, created.put()),
                  0)
            << c.what;
    }
}

TEST_F(ValidationTest, ViewsOutsideTheirResourceOrOfTheWrongKindFail) {
    auto colour = createTexture2D(device(), 16, 16, DXGI_FORMAT_R8G8B8A8_UNORM,
                                  D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 2, 3);
    auto depth = createTexture2D(device(), 16, 16, DXGI_FORMAT_R32_TYPELESS,
                                 D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE);
    auto readOnly =
        createTexture2D(device(), 16, 16, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);

    D3D11_RENDER_TARGET_VIEW_DESC rtv{};
    rtv.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    rtv.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
    ComPtr<ID3D11RenderTargetView> rtView;
    rtv.Texture2DArray = {2, 0, 1}; // mip 2 of 2
    EXPECT_LT(device()->CreateRenderTargetView(colour.get(), &rtv, rtView.put()), 0);
    rtv.Texture2DArray = {0, 2, 2}; // slices 2 and 3 of 3
    EXPECT_LT(device()->CreateRenderTargetView(colour.get(), &rtv, rtView.put()), 0);
    rtv.Texture2DArray = {0, 0, 1};
    rtv.Format = DXGI_FORMAT_R16G16B16A16_FLOAT; // another family
    EXPECT_LT(device()->CreateRenderTargetView(colour.get(), &rtv, rtView.put()), 0);
    EXPECT_LT(device()->CreateRenderTargetView(readOnly.get(), nullptr, rtView.put()), 0);
    EXPECT_LT(device()->CreateRenderTargetView(depth.get(), nullptr, rtView.put()), 0);

    D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
    srv.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
    ComPtr<ID3D11ShaderResourceView> srView;
    srv.Texture2DArray = {1, 2, 0, 3}; // mips 1 and 2 of 2
    EXPECT_LT(device()->CreateShaderResourceView(colour.get(), &srv, srView.put()), 0);
    srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE; // not a cube
    srv.TextureCube = {0, 1};
    EXPECT_LT(device()->CreateShaderResourceView(colour.get(), &srv, srView.put()), 0);
    // A typeless texture needs a description that names the type.
    EXPECT_LT(device()->CreateShaderResourceView(depth.get(), nullptr, srView.put()), 0);
    srv.Format = DXGI_FORMAT_D32_FLOAT;
    srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    srv.Texture2D = {0, 1};
    EXPECT_LT(device()->CreateShaderResourceView(depth.get(), &srv, srView.put()), 0);
    srv.Format = DXGI_FORMAT_R32_FLOAT;
    EXPECT_EQ(device()->CreateShaderResourceView(depth.get(), &srv, srView.put()), S_OK);

    ComPtr<ID3D11DepthStencilView> dsView;
    EXPECT_LT(device()->CreateDepthStencilView(colour.get(), nullptr, dsView.put()), 0);
    D3D11_DEPTH_STENCIL_VIEW_DESC dsv{};
    dsv.Format = DXGI_FORMAT_D24_UNORM_S8_UINT; // another family than R32
    dsv.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    EXPECT_LT(device()->CreateDepthStencilView(depth.get(), &dsv, dsView.put()), 0);
    dsv.Format = DXGI_FORMAT_D32_FLOAT;
    EXPECT_EQ(device()->CreateDepthStencilView(depth.get(), &dsv, dsView.put()), S_OK);
}

TEST_F(ValidationTest, StatesWithOutOfRangeFieldsFail) {
    D3D11_BLEND_DESC blend;
    blend.RenderTarget[0].SrcBlend = static_cast<D3D11_BLEND>(0);
    ComPtr<ID3D11BlendState> blendState;
    EXPECT_LT(device()->CreateBlendState(&blend, blendState.put()), 0);

    D3D11_DEPTH_STENCIL_DESC depth;
    depth.DepthFunc = static_cast<D3D11_COMPARISON_FUNC>(9);
    ComPtr<ID3D11DepthStencilState> depthState;
    EXPECT_LT(device()->CreateDepthStencilState(&depth, depthState.put()), 0);

    D3D11_RASTERIZER_DESC rasterizer;
    rasterizer.CullMode = static_cast<D3D11_CULL_MODE>(0);
    ComPtr<ID3D11RasterizerState> rasterizerState;
    EXPECT_LT(device()->CreateRasterizerState(&rasterizer, rasterizerState.put()), 0);

    D3D11_SAMPLER_DESC sampler;
    sampler.Filter = D3D11_FILTER_ANISOTROPIC;
    sampler.MaxAnisotropy = 17;
    ComPtr<ID3D11SamplerState> samplerState;
    EXPECT_LT(device()->CreateSamplerState(&sampler, samplerState.put()), 0);
    sampler.MaxAnisotropy = 16;
    EXPECT_EQ(device()->CreateSamplerState(&sampler, samplerState.put()), S_OK);
}

TEST_F(ValidationTest, ShadersMustBeSpirvOfTheirStage) {
    const auto vertex = readBytes("Shaders/Core/Passthrough/Vertex/Pos1_VS.cso");
    const auto pixel = readBytes("Shaders/Core/Passthrough/Pixel/PosHLoadTex_PS.cso");
    ComPtr<ID3D11VertexShader> vs;
    ComPtr<ID3D11PixelShader> ps;
    EXPECT_EQ(device()->CreateVertexShader(vertex.data(), vertex.size(), nullptr, vs.put()), S_OK);
    EXPECT_LT(device()->CreateVertexShader(pixel.data(), pixel.size(), nullptr, vs.put()), 0);
    EXPECT_LT(device()->CreatePixelShader(vertex.data(), vertex.size(), nullptr, ps.put()), 0);
    const std::string garbage = "DXBC not a module at all";
    EXPECT_LT(device()->CreatePixelShader(garbage.data(), garbage.size(), nullptr, ps.put()), 0);
    std::vector<uint8_t> truncated(pixel.begin(), pixel.begin() + pixel.size() / 2);
    EXPECT_LT(device()->CreatePixelShader(truncated.data(), truncated.size(), nullptr, ps.put()),
              0);
    EXPECT_LT(device()->CreatePixelShader(nullptr, 0, nullptr, ps.put()), 0);
}

TEST_F(ValidationTest, InputLayoutsMustFeedEveryShaderInput) {
    const auto signature = readBytes("Shaders/Core/Passthrough/Vertex/Pos1_VS.cso");
    const auto create = [&](std::vector<D3D11_INPUT_ELEMENT_DESC> elements) {
        ComPtr<ID3D11InputLayout> layout;
        return device()->CreateInputLayout(elements.data(), UINT(elements.size()), signature.data(),
                                           signature.size(), layout.put());
    };
    const auto element = [](const char* semantic, UINT index, DXGI_FORMAT format, UINT offset) {
        return D3D11_INPUT_ELEMENT_DESC{
            semantic, index, format, 0, offset, D3D11_INPUT_PER_VERTEX_DATA, 0};
    };
    EXPECT_EQ(create({element("POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0)}), S_OK);
    // Extra elements the shader does not read are allowed.
    EXPECT_EQ(create({element("POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0),
                      element("TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 12)}),
              S_OK);
    EXPECT_LT(create({element("TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0)}), 0);
    EXPECT_LT(create({element("POSITION", 0, DXGI_FORMAT_R32G32B32_UINT, 0)}), 0);
    EXPECT_LT(create({element("POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0),
                      element("SHININESS", 0, DXGI_FORMAT_R32_FLOAT, 12)}),
              0);
    EXPECT_LT(create({element("POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0),
                      element("POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 12)}),
              0);
    EXPECT_LT(create({element("POSITION", 0, DXGI_FORMAT_BC1_UNORM, 0)}), 0);
    EXPECT_LT(create({}), 0);
}

} // namespace
} // namespace Vantor::Testing
