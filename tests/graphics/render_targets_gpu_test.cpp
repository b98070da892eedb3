/*
 * Builds colour, mip-chain, cube, volume and depth textures on a started application's device,
 * then reads the D3D11 descriptions back through the views they expose. Checking the resource
 * instead of the constructor arguments shows which mip count, format, flags and slice ranges were
 * really chosen. The error log grows for as long as a test runs, so an empty log at the end
 * vouches for all the objects built before it. Tests of failing input compare the log line by
 * line, because the constructors carry on after a failed step and each later step adds lines of
 * its own.
 */
#include "graphics/graphics_device.h"
#include "graphics/render_targets.h"
#include "support/device_application.h"

#include <gtest/gtest.h>

namespace Vantor::Testing {
namespace {

using Messages = std::vector<std::string>;

// GetResource adds a reference, which the ComPtr drops on return. The cast is unchecked, so the
// view must be non-null and belong to a 2D texture; cubes and depth arrays qualify, a volume does
// not.
D3D11_TEXTURE2D_DESC textureOf(ID3D11View* view) {
    ComPtr<ID3D11Resource> resource;
    view->GetResource(resource.put());
    D3D11_TEXTURE2D_DESC desc{};
    static_cast<ID3D11Texture2D*>(resource.get())->GetDesc(&desc);
    return desc;
}

D3D11_SHADER_RESOURCE_VIEW_DESC describe(const ComPtr<ID3D11ShaderResourceView>& view) {
    D3D11_SHADER_RESOURCE_VIEW_DESC desc{};
    view->GetDesc(&desc);
    return desc;
}

class RenderTargetsTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can use the device without
    // checking it.
    void SetUp() override { ASSERT_TRUE(application.start()); }
    DeviceTestApplication application;
};

TEST_F(RenderTargetsTest, RenderTextureHasOneMipOrAGeneratingChain) {
    // Passing a format gives a single level; the second texture below leaves the format out and
    // gets a half-float chain.
    RenderTexture plain(application.device, 20, 12, DXGI_FORMAT_R8G8B8A8_UNORM);
    ASSERT_TRUE(plain.renderTargetView && plain.shaderResourceView);
    EXPECT_EQ(plain.width, 20u);
    const D3D11_TEXTURE2D_DESC plainDesc = textureOf(plain.renderTargetView.get());
    EXPECT_EQ(plainDesc.MipLevels, 1u);
    EXPECT_EQ(plainDesc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(plainDesc.BindFlags, UINT{D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE});

    RenderTexture chain(application.device, 20, 12);
    const D3D11_TEXTURE2D_DESC chainDesc = textureOf(chain.renderTargetView.get());
    // The larger side sets the length: 20, 10, 5, 2, 1 is five levels, while 12 alone would give
    // four.
    EXPECT_EQ(chainDesc.MipLevels, 5u);
    EXPECT_EQ(chainDesc.Format, DXGI_FORMAT_R16G16B16A16_FLOAT);
    // D3D11 accepts GenerateMips only on a texture created with this flag.
    EXPECT_EQ(chainDesc.MiscFlags, UINT{D3D11_RESOURCE_MISC_GENERATE_MIPS});
    // The view has to span the whole chain too, or shaders could not reach the smaller levels.
    EXPECT_EQ(describe(chain.shaderResourceView).Texture2D.MipLevels, 5u);
    EXPECT_TRUE(application.loggedErrors().empty());
}

TEST_F(RenderTargetsTest, MipRenderTextureHasViewsForEveryLevel) {
    MipRenderTexture large(application.device, 800, 600, DXGI_FORMAT_R16G16B16A16_FLOAT);
    // 800, 400, 200, 100, 50, 25, 12, 6, 3, 1: halving rounds down, which gives ten levels.
    EXPECT_EQ(large.mipCount, 10u);
    EXPECT_EQ(large.mipRenderTargetViews.size(), 10u);
    EXPECT_EQ(large.mipShaderResourceViews.size(), 10u);
    // A one-level view starting at mip 7 lets a shader read that level while another level of the
    // same texture is the render target.
    EXPECT_EQ(describe(large.mipShaderResourceViews[7]).Texture2D.MostDetailedMip, 7u);
    EXPECT_EQ(describe(large.mipShaderResourceViews[7]).Texture2D.MipLevels, 1u);
    D3D11_RENDER_TARGET_VIEW_DESC rtv;
    large.mipRenderTargetViews[9]->GetDesc(&rtv);
    EXPECT_EQ(rtv.Texture2D.MipSlice, 9u);
    // The smallest possible size still gets one level and one view of each kind.
    MipRenderTexture tiny(application.device, 1, 1, DXGI_FORMAT_R16G16B16A16_FLOAT);
    EXPECT_EQ(tiny.mipCount, 1u);
    EXPECT_EQ(tiny.mipRenderTargetViews.size(), 1u);
    // The height is the larger side here: 5, 2, 1. The width goes 3, 1, 1, as a side never drops
    // below one.
    MipRenderTexture odd(application.device, 3, 5, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(odd.mipCount, 3u);
    EXPECT_EQ(textureOf(odd.shaderResourceView.get()).MipLevels, 3u);
    EXPECT_TRUE(application.loggedErrors().empty());
}

TEST_F(RenderTargetsTest, CubeHasSixFaceTargetsAndMipsOnlyWhenAsked) {
    RenderTextureCube plain(application.device, 16, false);
    const D3D11_TEXTURE2D_DESC plainDesc = textureOf(plain.shaderResourceView.get());
    EXPECT_EQ(plainDesc.MipLevels, 1u);
    // A cube is stored as a 2D texture array of six slices, one per face.
    EXPECT_EQ(plainDesc.ArraySize, 6u);
    EXPECT_EQ(plainDesc.MiscFlags, UINT{D3D11_RESOURCE_MISC_TEXTURECUBE});
    EXPECT_EQ(describe(plain.shaderResourceView).ViewDimension, D3D11_SRV_DIMENSION_TEXTURECUBE);
    for (UINT face = 0; face < 6; ++face) {
        D3D11_RENDER_TARGET_VIEW_DESC desc;
        ASSERT_TRUE(plain.faceRenderTargetViews[face]);
        plain.faceRenderTargetViews[face]->GetDesc(&desc);
        // Each target covers one slice only, so drawing to a face leaves the other five alone.
        EXPECT_EQ(desc.Texture2DArray.FirstArraySlice, face);
        EXPECT_EQ(desc.Texture2DArray.ArraySize, 1u);
    }
    RenderTextureCube mipped(application.device, 16, true);
    const D3D11_TEXTURE2D_DESC mippedDesc = textureOf(mipped.shaderResourceView.get());
    // 16, 8, 4, 2, 1.
    EXPECT_EQ(mippedDesc.MipLevels, 5u);
    EXPECT_EQ(mippedDesc.MiscFlags,
              UINT{D3D11_RESOURCE_MISC_TEXTURECUBE | D3D11_RESOURCE_MISC_GENERATE_MIPS});
    EXPECT_TRUE(application.loggedErrors().empty());
}

TEST_F(RenderTargetsTest, DepthTextureFormatsFollowTheDepthFormat) {
    DepthTexture stencilled(application.device, 16, 16, DXGI_FORMAT_D24_UNORM_S8_UINT);
    ASSERT_TRUE(stencilled.depthStencilView && stencilled.shaderResourceView);
    // A depth format cannot be bound for shader reads, so the texture is typeless and each view
    // gives the bits its own meaning. The shader view exposes the 24 depth bits and not the
    // stencil.
    EXPECT_EQ(textureOf(stencilled.depthStencilView.get()).Format, DXGI_FORMAT_R24G8_TYPELESS);
    EXPECT_EQ(describe(stencilled.shaderResourceView).Format, DXGI_FORMAT_R24_UNORM_X8_TYPELESS);
    DepthTexture plain(application.device, 16, 16, DXGI_FORMAT_D32_FLOAT);
    EXPECT_EQ(textureOf(plain.depthStencilView.get()).Format, DXGI_FORMAT_R32_TYPELESS);
    EXPECT_EQ(describe(plain.shaderResourceView).Format, DXGI_FORMAT_R32_FLOAT);
    EXPECT_TRUE(application.loggedErrors().empty());
}

TEST_F(RenderTargetsTest, UnsupportedDepthFormatLogsAndLeavesNullViews) {
    // The class has no mapping for this format, so the texture is requested with format 0 and
    // refused. Construction still goes on to both views.
    DepthTexture unsupported(application.device, 16, 16, DXGI_FORMAT_D16_UNORM);
    EXPECT_FALSE(unsupported.depthStencilView);
    EXPECT_FALSE(unsupported.shaderResourceView);
    // The size is stored even when creation fails, so only the views tell whether the texture
    // exists.
    EXPECT_EQ(unsupported.width, 16u);
    EXPECT_EQ(
        application.loggedErrors(),
        (Messages{
            "Unsupported type passed for DepthTexture creation.", "Failed to create 2D texture.",
            "Texture2D: Format 0 is not a texture format here",
            "Failed to create depth stencil texture buffer.",
            "Unable to create depth stencil view.", "DepthStencilView: the resource is null",
            "Unable to create shader resource view.", "ShaderResourceView: the resource is null"}));
}

TEST_F(RenderTargetsTest, DepthArrayAndCubeHaveViewsPerSliceAndFace) {
    DepthTextureArray cascades(application.device, 16, 16, 4);
    ASSERT_TRUE(cascades.depthStencilView);
    EXPECT_EQ(cascades.sliceDepthStencilViews.size(), 4u);
    D3D11_DEPTH_STENCIL_VIEW_DESC all, third;
    cascades.depthStencilView->GetDesc(&all);
    cascades.sliceDepthStencilViews[2]->GetDesc(&third);
    // The main view spans all four slices, so one clear through it reaches every cascade.
    EXPECT_EQ(all.Texture2DArray.ArraySize, 4u);
    // Index 2 is the third slice, and its view holds nothing else.
    EXPECT_EQ(third.Texture2DArray.FirstArraySlice, 2u);
    EXPECT_EQ(third.Texture2DArray.ArraySize, 1u);
    EXPECT_EQ(describe(cascades.shaderResourceView).Texture2DArray.ArraySize, 4u);

    DepthTextureCube cube(application.device, 8);
    for (const auto& face : cube.faceDepthStencilViews)
        EXPECT_TRUE(face);
    EXPECT_EQ(describe(cube.shaderResourceView).ViewDimension, D3D11_SRV_DIMENSION_TEXTURECUBE);
    EXPECT_EQ(textureOf(cube.shaderResourceView.get()).MiscFlags,
              UINT{D3D11_RESOURCE_MISC_TEXTURECUBE});
    EXPECT_TRUE(application.loggedErrors().empty());
}

TEST_F(RenderTargetsTest, VolumeHasATargetPerDepthSlice) {
    RenderTexture3D volume(application.device, 8, 4, 6);
    ASSERT_TRUE(volume.renderTargetView && volume.shaderResourceView);
    // The third size argument is the depth, so there are six slice targets. Slices of a volume are
    // picked by W range, not by array index.
    EXPECT_EQ(volume.sliceRenderTargetViews.size(), 6u);
    D3D11_RENDER_TARGET_VIEW_DESC all, fifth;
    volume.renderTargetView->GetDesc(&all);
    volume.sliceRenderTargetViews[4]->GetDesc(&fifth);
    EXPECT_EQ(all.Texture3D.WSize, 6u);
    EXPECT_EQ(fifth.Texture3D.FirstWSlice, 4u);
    EXPECT_EQ(fifth.Texture3D.WSize, 1u);
    EXPECT_EQ(describe(volume.shaderResourceView).ViewDimension, D3D11_SRV_DIMENSION_TEXTURE3D);
    EXPECT_TRUE(application.loggedErrors().empty());
}

TEST_F(RenderTargetsTest, FailedTextureLogsTheClassMessageThenEachView) {
    // Only the texture itself is invalid; the view errors follow because both views are then
    // requested on a null resource.
    RenderTexture zero(application.device, 0, 8, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(
        application.loggedErrors(),
        (Messages{"Failed to create 2D texture.", "Texture2D: Width 0 (must be 1..16384)",
                  "Failed to create render texture buffer.", "Unable to create render target view.",
                  "RenderTargetView: the resource is null",
                  "Unable to create shader resource view.",
                  "ShaderResourceView: the resource is null"}));
    RenderTextureCube cube(application.device, 0, false);
    // The first failure left seven lines, at 0 to 6, and reading the log does not empty it. The
    // cube adds the general texture message at 7, the reason at 8 and its own message at 9.
    EXPECT_EQ(application.loggedErrors().at(8), "Texture2D: Width 0 (must be 1..16384)");
    EXPECT_EQ(application.loggedErrors().at(9), "Failed to create render texture cube buffer.");
}

} // namespace
} // namespace Vantor::Testing
