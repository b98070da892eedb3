/*
 * Builds D3D11 state descriptions at compile time: the small functions in Detail fill in whole
 * structs, and the named constants below call them with the few values that vary. A constant is
 * only a description; a RenderStateCache turns it into a state object on first lookup. Fields that
 * D3D11 ignores in a given setup still get fixed, valid values, because sameDescription compares
 * them as well. Changing a default in a Detail function therefore changes every preset built
 * through it.
 */
#pragma once

// The catalogue of render-state descriptions every pass draws its states from. The caches
// compare descriptions by value, so every use of a preset maps to the same state object.

#include "platform/gpu/d3d11.h"

#include <array>

namespace Vantor::RenderStatePresets {
namespace Detail {

// The factors are idle while BlendEnable is FALSE, but they spell out the same result: source * 1
// + destination * 0. The write mask matters even without blending; left at zero it would keep all
// channels from being written.
constexpr D3D11_RENDER_TARGET_BLEND_DESC opaqueTarget() {
    return {FALSE,           D3D11_BLEND_ONE,  D3D11_BLEND_ZERO,   D3D11_BLEND_OP_ADD,
            D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL};
}

// Colour and alpha have separate factors. AlphaBlend uses this: a source colour of 0.8 with alpha
// 0.25 over 0.4 gives 0.8 * 0.25 + 0.4 * 0.75 = 0.5, while its alpha factors ONE and ZERO store
// the source alpha 0.25 unchanged.
constexpr D3D11_RENDER_TARGET_BLEND_DESC blendingTarget(D3D11_BLEND source, D3D11_BLEND destination,
                                                        D3D11_BLEND_OP operation,
                                                        D3D11_BLEND sourceAlpha,
                                                        D3D11_BLEND destinationAlpha,
                                                        D3D11_BLEND_OP operationAlpha) {
    return {TRUE,        source,           destination,    operation,
            sourceAlpha, destinationAlpha, operationAlpha, D3D11_COLOR_WRITE_ENABLE_ALL};
}

constexpr D3D11_BLEND_DESC blend(BOOL alphaToCoverage, D3D11_RENDER_TARGET_BLEND_DESC target0) {
    D3D11_BLEND_DESC desc{};
    desc.AlphaToCoverageEnable = alphaToCoverage;
    // With this FALSE, D3D11 applies the settings of target 0 to every bound render target.
    desc.IndependentBlendEnable = FALSE;
    desc.RenderTarget[0] = target0;
    // Targets 1 to 7 are not read, but zero is no D3D11_BLEND value, so they get a valid
    // description that is the same in every preset.
    for (int i = 1; i < 8; ++i)
        desc.RenderTarget[i] = opaqueTarget();
    return desc;
}

// The same factors serve colour and alpha, so pass only factors that D3D11 allows for alpha: ONE
// works, while the _COLOR factors make state creation fail.
constexpr D3D11_BLEND_DESC symmetricBlend(D3D11_BLEND source, D3D11_BLEND destination,
                                          D3D11_BLEND_OP operation) {
    return blend(FALSE,
                 blendingTarget(source, destination, operation, source, destination, operation));
}

// With `enable` FALSE, D3D11 skips both the depth test and depth writes, whatever `write` and
// `function` say.
constexpr D3D11_DEPTH_STENCIL_DESC depth(BOOL enable, D3D11_DEPTH_WRITE_MASK write,
                                         D3D11_COMPARISON_FUNC function) {
    D3D11_DEPTH_STENCIL_DESC desc{};
    desc.DepthEnable = enable;
    desc.DepthWriteMask = write;
    desc.DepthFunc = function;
    // The stencil test is off, so the masks and face operations below have no effect on drawing. A
    // preset that turns it on would start from them: a depth failure increments on front faces and
    // decrements on back faces.
    desc.StencilEnable = FALSE;
    desc.StencilReadMask = 0xFF;
    desc.StencilWriteMask = 0xFF;
    desc.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_INCR, D3D11_STENCIL_OP_KEEP,
                      D3D11_COMPARISON_ALWAYS};
    desc.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_DECR, D3D11_STENCIL_OP_KEEP,
                     D3D11_COMPARISON_ALWAYS};
    return desc;
}

// The bias arguments default to zero, which leaves depth unchanged. `counterClockwise` names the
// winding that counts as front-facing, and `cull` is judged by it.
constexpr D3D11_RASTERIZER_DESC rasterizer(D3D11_FILL_MODE fill, D3D11_CULL_MODE cull,
                                           BOOL counterClockwise, BOOL multisample,
                                           INT depthBias = 0, FLOAT biasClamp = 0.0f,
                                           FLOAT slopeScaledBias = 0.0f) {
    D3D11_RASTERIZER_DESC desc{};
    desc.FillMode = fill;
    desc.CullMode = cull;
    desc.FrontCounterClockwise = counterClockwise;
    desc.DepthBias = depthBias;
    desc.DepthBiasClamp = biasClamp;
    desc.SlopeScaledDepthBias = slopeScaledBias;
    // Must be set explicitly: the zeroed struct would hold FALSE and turn off clipping against the
    // near and far depth.
    desc.DepthClipEnable = TRUE;
    desc.ScissorEnable = FALSE;
    desc.MultisampleEnable = multisample;
    desc.AntialiasedLineEnable = FALSE;
    return desc;
}

// `maxAnisotropy` matters only to anisotropic filters, `comparison` only to comparison filters and
// `border` only to the BORDER address mode. The defaults fill these fields for the other samplers.
constexpr D3D11_SAMPLER_DESC sampler(D3D11_FILTER filter, D3D11_TEXTURE_ADDRESS_MODE address,
                                     UINT maxAnisotropy = 1,
                                     D3D11_COMPARISON_FUNC comparison = D3D11_COMPARISON_ALWAYS,
                                     std::array<FLOAT, 4> border = {0, 0, 0, 0}) {
    D3D11_SAMPLER_DESC desc{};
    desc.Filter = filter;
    desc.AddressU = desc.AddressV = desc.AddressW = address;
    desc.MipLODBias = 0.0f;
    desc.MaxAnisotropy = maxAnisotropy;
    desc.ComparisonFunc = comparison;
    for (int i = 0; i < 4; ++i)
        desc.BorderColor[i] = border[i];
    // From 0 to the largest float, the range leaves every mip level of a texture reachable.
    desc.MinLOD = 0.0f;
    desc.MaxLOD = D3D11_FLOAT32_MAX;
    return desc;
}

// `level` must lie in 1 to 16, the range D3D11 accepts for MaxAnisotropy.
constexpr D3D11_SAMPLER_DESC anisotropicWrap(UINT level) {
    return sampler(D3D11_FILTER_ANISOTROPIC, D3D11_TEXTURE_ADDRESS_WRAP, level);
}

} // namespace Detail

// Blend. No preset names the opaque case: opaque passes bind a null blend state.
inline constexpr D3D11_BLEND_DESC AlphaBlend =
    Detail::blend(FALSE, Detail::blendingTarget(D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA,
                                                D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE,
                                                D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD));
// Adds alpha as well as colour, so the target's alpha grows with each draw too.
inline constexpr D3D11_BLEND_DESC AdditiveBlend =
    Detail::symmetricBlend(D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_OP_ADD);
// Source minus destination: 0.75 drawn over 0.25 leaves 0.5.
inline constexpr D3D11_BLEND_DESC SubtractiveBlend =
    Detail::symmetricBlend(D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_OP_SUBTRACT);
// Destination minus source: 0.25 drawn over 0.75 leaves 0.5. Swapping this with SubtractiveBlend
// flips the sign of the result, which a UNORM target clamps to 0.
inline constexpr D3D11_BLEND_DESC ReverseSubtractiveBlend =
    Detail::symmetricBlend(D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_OP_REV_SUBTRACT);
// Blending stays off; the pixel's alpha selects how many samples it covers, about two of four at
// alpha 0.5. It takes a multisampled target to show partial coverage.
inline constexpr D3D11_BLEND_DESC AlphaToCoverage = Detail::blend(TRUE, Detail::opaqueTarget());

// Depth-stencil. The default (depth on, write all, less) is a null state.
inline constexpr D3D11_DEPTH_STENCIL_DESC DepthLess =
    Detail::depth(TRUE, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_LESS);
// Hidden pixels are still rejected, but draws leave the depth buffer as it was, so they do not
// hide one another.
inline constexpr D3D11_DEPTH_STENCIL_DESC DepthLessNoWrite =
    Detail::depth(TRUE, D3D11_DEPTH_WRITE_MASK_ZERO, D3D11_COMPARISON_LESS);
// Unlike DepthLess, a surface drawn again at exactly the stored depth passes.
inline constexpr D3D11_DEPTH_STENCIL_DESC DepthLessEqual =
    Detail::depth(TRUE, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_LESS_EQUAL);
inline constexpr D3D11_DEPTH_STENCIL_DESC DepthLessEqualNoWrite =
    Detail::depth(TRUE, D3D11_DEPTH_WRITE_MASK_ZERO, D3D11_COMPARISON_LESS_EQUAL);
// Passes only where the buffer already holds exactly the same depth, so an earlier draw must have
// written it with identical position arithmetic.
inline constexpr D3D11_DEPTH_STENCIL_DESC DepthEqualNoWrite =
    Detail::depth(TRUE, D3D11_DEPTH_WRITE_MASK_ZERO, D3D11_COMPARISON_EQUAL);
// The cleared depth has to suit this test: in a buffer cleared to 1.0 no depth from 0 to 1 passes,
// while in one cleared to 0.0 everything above 0 does.
inline constexpr D3D11_DEPTH_STENCIL_DESC DepthGreater =
    Detail::depth(TRUE, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_GREATER);
inline constexpr D3D11_DEPTH_STENCIL_DESC DepthGreaterNoWrite =
    Detail::depth(TRUE, D3D11_DEPTH_WRITE_MASK_ZERO, D3D11_COMPARISON_GREATER);
inline constexpr D3D11_DEPTH_STENCIL_DESC DepthGreaterEqual =
    Detail::depth(TRUE, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_GREATER_EQUAL);
inline constexpr D3D11_DEPTH_STENCIL_DESC DepthGreaterEqualNoWrite =
    Detail::depth(TRUE, D3D11_DEPTH_WRITE_MASK_ZERO, D3D11_COMPARISON_GREATER_EQUAL);
// LESS is never evaluated here; it only keeps the field a valid enumerator.
inline constexpr D3D11_DEPTH_STENCIL_DESC DepthDisabled =
    Detail::depth(FALSE, D3D11_DEPTH_WRITE_MASK_ZERO, D3D11_COMPARISON_LESS);

// Rasterizer.
inline constexpr D3D11_RASTERIZER_DESC CullBack =
    Detail::rasterizer(D3D11_FILL_SOLID, D3D11_CULL_BACK, FALSE, FALSE);
// Keeps the triangles that wind counter-clockwise on screen, which CullBack drops, and drops those
// that CullBack keeps.
inline constexpr D3D11_RASTERIZER_DESC CullBackCCW =
    Detail::rasterizer(D3D11_FILL_SOLID, D3D11_CULL_BACK, TRUE, FALSE);
// The flag does not set a sample count; that comes from the bound targets.
inline constexpr D3D11_RASTERIZER_DESC CullBackMSAA =
    Detail::rasterizer(D3D11_FILL_SOLID, D3D11_CULL_BACK, FALSE, TRUE);
inline constexpr D3D11_RASTERIZER_DESC CullBackCCWMSAA =
    Detail::rasterizer(D3D11_FILL_SOLID, D3D11_CULL_BACK, TRUE, TRUE);
// CullBack kept to the scissor rectangle.
inline constexpr D3D11_RASTERIZER_DESC CullBackScissor = [] {
    // Detail::rasterizer always turns the scissor off, so the lambda patches the finished
    // description, still at compile time.
    D3D11_RASTERIZER_DESC desc =
        Detail::rasterizer(D3D11_FILL_SOLID, D3D11_CULL_BACK, FALSE, FALSE);
    // The rectangle is context state that RenderPass does not set by itself, so call setScissor
    // before drawing with this preset.
    desc.ScissorEnable = TRUE;
    return desc;
}();
inline constexpr D3D11_RASTERIZER_DESC CullNone =
    Detail::rasterizer(D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, FALSE);
// Culling still applies to whole triangles, so the edges of back faces are missing.
inline constexpr D3D11_RASTERIZER_DESC WireframeCullBack =
    Detail::rasterizer(D3D11_FILL_WIREFRAME, D3D11_CULL_BACK, FALSE, FALSE);
inline constexpr D3D11_RASTERIZER_DESC WireframeCullBackCCW =
    Detail::rasterizer(D3D11_FILL_WIREFRAME, D3D11_CULL_BACK, TRUE, FALSE);
inline constexpr D3D11_RASTERIZER_DESC WireframeCullBackMSAA =
    Detail::rasterizer(D3D11_FILL_WIREFRAME, D3D11_CULL_BACK, FALSE, TRUE);
inline constexpr D3D11_RASTERIZER_DESC WireframeCullBackCCWMSAA =
    Detail::rasterizer(D3D11_FILL_WIREFRAME, D3D11_CULL_BACK, TRUE, TRUE);
inline constexpr D3D11_RASTERIZER_DESC WireframeCullNone =
    Detail::rasterizer(D3D11_FILL_WIREFRAME, D3D11_CULL_NONE, FALSE, FALSE);
// Nothing is culled, so the winding does not change which triangles are drawn, only which of them
// count as front-facing.
inline constexpr D3D11_RASTERIZER_DESC WireframeCullNoneCCW =
    Detail::rasterizer(D3D11_FILL_WIREFRAME, D3D11_CULL_NONE, TRUE, FALSE);
inline constexpr D3D11_RASTERIZER_DESC WireframeCullNoneMSAA =
    Detail::rasterizer(D3D11_FILL_WIREFRAME, D3D11_CULL_NONE, FALSE, TRUE);
inline constexpr D3D11_RASTERIZER_DESC WireframeCullNoneCCWMSAA =
    Detail::rasterizer(D3D11_FILL_WIREFRAME, D3D11_CULL_NONE, TRUE, TRUE);
// Pushes depth to larger values by 3000 smallest depth steps plus 4 times the polygon's steepest
// depth slope; a clamp of 0 sets no limit. In a 24-bit UNORM buffer, 3000 / 2^24 is about 0.00018,
// and a slope of 0.001 adds 0.004.
inline constexpr D3D11_RASTERIZER_DESC DepthBiasCullBack =
    Detail::rasterizer(D3D11_FILL_SOLID, D3D11_CULL_BACK, FALSE, FALSE, 3000, 0.0f, 4.0f);
// The same bias applied to back faces, the only ones left after culling.
inline constexpr D3D11_RASTERIZER_DESC DepthBiasCullFront =
    Detail::rasterizer(D3D11_FILL_SOLID, D3D11_CULL_FRONT, FALSE, FALSE, 3000, 0.0f, 4.0f);
inline constexpr D3D11_RASTERIZER_DESC DepthBiasCullNone =
    Detail::rasterizer(D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, FALSE, 3000, 0.0f, 4.0f);

// Samplers.
inline constexpr D3D11_SAMPLER_DESC PointWrap =
    Detail::sampler(D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_WRAP);
// Filters within one mip level and picks the nearest level: a level of detail of 1.4 reads mip 1
// only.
inline constexpr D3D11_SAMPLER_DESC BilinearWrap =
    Detail::sampler(D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT, D3D11_TEXTURE_ADDRESS_WRAP);
// Also blends between levels: at 1.4 it takes 0.6 of mip 1 and 0.4 of mip 2.
inline constexpr D3D11_SAMPLER_DESC TrilinearWrap =
    Detail::sampler(D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_WRAP);
// Each level differs in MaxAnisotropy, so each one used gets its own state object.
inline constexpr D3D11_SAMPLER_DESC Anisotropic1Wrap = Detail::anisotropicWrap(1);
inline constexpr D3D11_SAMPLER_DESC Anisotropic2Wrap = Detail::anisotropicWrap(2);
inline constexpr D3D11_SAMPLER_DESC Anisotropic3Wrap = Detail::anisotropicWrap(3);
inline constexpr D3D11_SAMPLER_DESC Anisotropic4Wrap = Detail::anisotropicWrap(4);
inline constexpr D3D11_SAMPLER_DESC Anisotropic5Wrap = Detail::anisotropicWrap(5);
inline constexpr D3D11_SAMPLER_DESC Anisotropic6Wrap = Detail::anisotropicWrap(6);
inline constexpr D3D11_SAMPLER_DESC Anisotropic7Wrap = Detail::anisotropicWrap(7);
inline constexpr D3D11_SAMPLER_DESC Anisotropic8Wrap = Detail::anisotropicWrap(8);
inline constexpr D3D11_SAMPLER_DESC Anisotropic9Wrap = Detail::anisotropicWrap(9);
inline constexpr D3D11_SAMPLER_DESC Anisotropic10Wrap = Detail::anisotropicWrap(10);
inline constexpr D3D11_SAMPLER_DESC Anisotropic11Wrap = Detail::anisotropicWrap(11);
inline constexpr D3D11_SAMPLER_DESC Anisotropic12Wrap = Detail::anisotropicWrap(12);
inline constexpr D3D11_SAMPLER_DESC Anisotropic13Wrap = Detail::anisotropicWrap(13);
inline constexpr D3D11_SAMPLER_DESC Anisotropic14Wrap = Detail::anisotropicWrap(14);
inline constexpr D3D11_SAMPLER_DESC Anisotropic15Wrap = Detail::anisotropicWrap(15);
inline constexpr D3D11_SAMPLER_DESC Anisotropic16Wrap = Detail::anisotropicWrap(16);
// Reads outside the texture return the default border, 0 in all four components.
inline constexpr D3D11_SAMPLER_DESC PointBorder =
    Detail::sampler(D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_BORDER);
inline constexpr D3D11_SAMPLER_DESC PointClamp =
    Detail::sampler(D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP);
inline constexpr D3D11_SAMPLER_DESC BilinearClamp =
    Detail::sampler(D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP);
// Near an edge the filter mixes in the border, so colour and alpha fade towards 0.
inline constexpr D3D11_SAMPLER_DESC BilinearBorder =
    Detail::sampler(D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT, D3D11_TEXTURE_ADDRESS_BORDER);
// Differs from BilinearBorder in alpha alone: outside reads are opaque black.
inline constexpr D3D11_SAMPLER_DESC BilinearBorderBlack =
    Detail::sampler(D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT, D3D11_TEXTURE_ADDRESS_BORDER, 1,
                    D3D11_COMPARISON_ALWAYS, {0, 0, 0, 1});
inline constexpr D3D11_SAMPLER_DESC BilinearBorderWhiteTransparent =
    Detail::sampler(D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT, D3D11_TEXTURE_ADDRESS_BORDER, 1,
                    D3D11_COMPARISON_ALWAYS, {1, 1, 1, 0});
// Exactly on an edge, border and texel weigh half each: a texel of 0.2 reads as 0.6.
inline constexpr D3D11_SAMPLER_DESC BilinearBorderWhite =
    Detail::sampler(D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT, D3D11_TEXTURE_ADDRESS_BORDER, 1,
                    D3D11_COMPARISON_ALWAYS, {1, 1, 1, 1});
// For comparison sampling in shaders: each texel yields 1 where the reference depth is less than
// or equal to it, and the results are filtered, not the depths. A reference of 0.5 against 0.4,
// 0.6, 0.6 and 0.6 at equal weights gives 0.75.
inline constexpr D3D11_SAMPLER_DESC ShadowCompare =
    Detail::sampler(D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP,
                    1, D3D11_COMPARISON_LESS_EQUAL);
inline constexpr D3D11_SAMPLER_DESC TrilinearClamp =
    Detail::sampler(D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_CLAMP);

// Level n (1 ... 16) is element n - 1.
inline constexpr std::array<D3D11_SAMPLER_DESC, 16> AnisotropicWrapByLevel = {
    Anisotropic1Wrap,  Anisotropic2Wrap,  Anisotropic3Wrap,  Anisotropic4Wrap,
    Anisotropic5Wrap,  Anisotropic6Wrap,  Anisotropic7Wrap,  Anisotropic8Wrap,
    Anisotropic9Wrap,  Anisotropic10Wrap, Anisotropic11Wrap, Anisotropic12Wrap,
    Anisotropic13Wrap, Anisotropic14Wrap, Anisotropic15Wrap, Anisotropic16Wrap};

} // namespace Vantor::RenderStatePresets
