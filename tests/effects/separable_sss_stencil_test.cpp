// The stencil states of subsurface scattering: the marking pass writes 1 where its shader keeps
// a pixel, the blur passes draw only where the stencil holds 1; neither touches depth.

#include "effects/separable_sss.h"

#include <gtest/gtest.h>

namespace Vantor::Testing {
namespace {

// Compares the two depth-stencil descriptions field by field, without a device. Marking and
// blurring work as a pair: the first pass stores the stencil reference, and the later ones compare
// against it and leave it as it is, so several blur passes can use one mask.
TEST(SeparableSSSStencil, MarkingWritesTheReferenceAndBlursTestForIt) {
    struct Case {
        const char* name;
        D3D11_DEPTH_STENCIL_DESC desc;
        UINT8 readMask, writeMask;
        D3D11_STENCIL_OP frontPass;
        D3D11_COMPARISON_FUNC frontFunction;
    };
    // Marking passes regardless of the old value, so its read mask of 0 does no harm, and REPLACE
    // needs the full write mask to store the reference. The blur reverses the masks.
    const Case cases[] = {
        {"marking", sssMarkStencil(), 0x00, 0xFF, D3D11_STENCIL_OP_REPLACE,
         D3D11_COMPARISON_ALWAYS},
        {"blur", sssBlurStencil(), 0xFF, 0x00, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_EQUAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const D3D11_DEPTH_STENCIL_DESC& d = c.desc;
        EXPECT_FALSE(d.DepthEnable);
        EXPECT_EQ(d.DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ZERO);
        EXPECT_EQ(d.DepthFunc, D3D11_COMPARISON_ALWAYS);
        EXPECT_TRUE(d.StencilEnable);
        EXPECT_EQ(d.StencilReadMask, c.readMask);
        EXPECT_EQ(d.StencilWriteMask, c.writeMask);
        EXPECT_EQ(d.FrontFace.StencilFailOp, D3D11_STENCIL_OP_KEEP);
        EXPECT_EQ(d.FrontFace.StencilDepthFailOp, D3D11_STENCIL_OP_KEEP);
        EXPECT_EQ(d.FrontFace.StencilPassOp, c.frontPass);
        EXPECT_EQ(d.FrontFace.StencilFunc, c.frontFunction);
        EXPECT_EQ(d.BackFace.StencilFailOp, D3D11_STENCIL_OP_KEEP);
        EXPECT_EQ(d.BackFace.StencilDepthFailOp, D3D11_STENCIL_OP_KEEP);
        EXPECT_EQ(d.BackFace.StencilPassOp, D3D11_STENCIL_OP_KEEP);
        // NEVER rejects back-facing triangles, so the full-screen quad must be wound to count as
        // front-facing or nothing is drawn.
        EXPECT_EQ(d.BackFace.StencilFunc, D3D11_COMPARISON_NEVER);
    }
}

} // namespace
} // namespace Vantor::Testing
