/*
 * Decides when two D3D11 state descriptions count as one, which RenderStateCache::get asks for
 * each stored entry until one matches. Fields are compared one by one because some of these
 * structs hold padding after their 8-bit masks, which a memcmp would compare too. Fields that
 * D3D11 ignores under the current flags still count, so two descriptions that draw alike can get
 * separate entries.
 */
#include "graphics/render_state_cache.h"

namespace Vantor {
namespace {

// 0.0 and -0.0 count as equal here.
bool sameFloat(float a, float b) {
    return !(a < b) && !(a > b);
}

bool sameTarget(const D3D11_RENDER_TARGET_BLEND_DESC& a, const D3D11_RENDER_TARGET_BLEND_DESC& b) {
    return a.BlendEnable == b.BlendEnable && a.SrcBlend == b.SrcBlend &&
           a.DestBlend == b.DestBlend && a.BlendOp == b.BlendOp &&
           a.SrcBlendAlpha == b.SrcBlendAlpha && a.DestBlendAlpha == b.DestBlendAlpha &&
           a.BlendOpAlpha == b.BlendOpAlpha && a.RenderTargetWriteMask == b.RenderTargetWriteMask;
}

bool sameFace(const D3D11_DEPTH_STENCILOP_DESC& a, const D3D11_DEPTH_STENCILOP_DESC& b) {
    return a.StencilFailOp == b.StencilFailOp && a.StencilDepthFailOp == b.StencilDepthFailOp &&
           a.StencilPassOp == b.StencilPassOp && a.StencilFunc == b.StencilFunc;
}

} // namespace

bool sameDescription(const D3D11_BLEND_DESC& a, const D3D11_BLEND_DESC& b) {
    if (a.AlphaToCoverageEnable != b.AlphaToCoverageEnable ||
        a.IndependentBlendEnable != b.IndependentBlendEnable)
        return false;
    // All eight targets count, even when IndependentBlendEnable is FALSE and D3D11 reads only the
    // first.
    for (int i = 0; i < 8; ++i) {
        if (!sameTarget(a.RenderTarget[i], b.RenderTarget[i]))
            return false;
    }
    return true;
}

bool sameDescription(const D3D11_DEPTH_STENCIL_DESC& a, const D3D11_DEPTH_STENCIL_DESC& b) {
    // Stencil masks and faces count even with StencilEnable FALSE.
    return a.DepthEnable == b.DepthEnable && a.DepthWriteMask == b.DepthWriteMask &&
           a.DepthFunc == b.DepthFunc && a.StencilEnable == b.StencilEnable &&
           a.StencilReadMask == b.StencilReadMask && a.StencilWriteMask == b.StencilWriteMask &&
           sameFace(a.FrontFace, b.FrontFace) && sameFace(a.BackFace, b.BackFace);
}

bool sameDescription(const D3D11_RASTERIZER_DESC& a, const D3D11_RASTERIZER_DESC& b) {
    // ScissorEnable alone keeps CullBack and CullBackScissor apart.
    return a.FillMode == b.FillMode && a.CullMode == b.CullMode &&
           a.FrontCounterClockwise == b.FrontCounterClockwise && a.DepthBias == b.DepthBias &&
           sameFloat(a.DepthBiasClamp, b.DepthBiasClamp) &&
           sameFloat(a.SlopeScaledDepthBias, b.SlopeScaledDepthBias) &&
           a.DepthClipEnable == b.DepthClipEnable && a.ScissorEnable == b.ScissorEnable &&
           a.MultisampleEnable == b.MultisampleEnable &&
           a.AntialiasedLineEnable == b.AntialiasedLineEnable;
}

bool sameDescription(const D3D11_SAMPLER_DESC& a, const D3D11_SAMPLER_DESC& b) {
    for (int i = 0; i < 4; ++i) {
        // The border alone can separate two samplers: BilinearBorder and BilinearBorderBlack
        // differ only in the fourth component, 0 against 1.
        if (!sameFloat(a.BorderColor[i], b.BorderColor[i]))
            return false;
    }
    return a.Filter == b.Filter && a.AddressU == b.AddressU && a.AddressV == b.AddressV &&
           a.AddressW == b.AddressW && sameFloat(a.MipLODBias, b.MipLODBias) &&
           a.MaxAnisotropy == b.MaxAnisotropy && a.ComparisonFunc == b.ComparisonFunc &&
           sameFloat(a.MinLOD, b.MinLOD) && sameFloat(a.MaxLOD, b.MaxLOD);
}

} // namespace Vantor
