// The render-pass scope on the real driver: what its begin binds and clears, pixels read back,
// and what its end lets go of.

#include "assets/full_screen_quad.h"
#include "graphics/graphics_device.h"
#include "graphics/pass_program.h"
#include "graphics/render_pass.h"
#include "graphics/render_state_presets.h"
#include "graphics/render_targets.h"
#include "support/device_application.h"
#include "support/gpu_support.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace Vantor::Testing {
namespace {

constexpr uint32_t size = 16;
using Bytes = std::array<uint8_t, 4>;

constexpr Bytes red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
// The same blue as the byte constant above: clears take floats, while the 8-bit target is read
// back as bytes.
constexpr std::array<float, 4> blueColour{0, 0, 1, 1};

// The references an object has: the creator's and those of whoever binds it.
ULONG references(IUnknown* object) {
    // AddRef and Release both return the new count, so after the pair the result is the count from
    // before the call, and the object is left as it was.
    object->AddRef();
    return object->Release();
}

// Holds what the passes work on: a colour and a depth target, a plain green image as input, and a
// program that copies the image through a quad. Tests open a RenderPass in an inner scope and look
// at pixels, slots or reference counts after it closes.
class RenderPassTest : public ::testing::Test {
protected:
    RenderPassTest() : application(int32_t(size), int32_t(size)) {}

    void SetUp() override {
        ASSERT_TRUE(application.start());
        quad = std::make_unique<FullScreenQuad>(device());
        // Copies slot 0 with the default depth test (less, written).
        copyProgram = PassProgram(
            device()
                .shaders.getVertexShader("Shaders/Core/Passthrough/Vertex/Pos1_VS.cso")
                ->shader.get(),
            device()
                .shaders.getPixelShader("Shaders/Core/Passthrough/Pixel/PosHLoadTex_PS.cso")
                ->shader.get(),
            device().rasterizerStates.get(RenderStatePresets::CullBack));
        target = RenderTexture(device(), size, size, DXGI_FORMAT_R8G8B8A8_UNORM);
        depth = DepthTexture(device(), size, size, DXGI_FORMAT_D32_FLOAT);
        greenImage = RenderTexture(device(), size, size, DXGI_FORMAT_R8G8B8A8_UNORM);
        const float greenColour[4] = {0, 1, 0, 1};
        // A clear fills the image, so it needs neither texel data nor a draw.
        immediate()->ClearRenderTargetView(greenImage.renderTargetView.get(), greenColour);
    }

    void TearDown() override {
        // TearDown also runs when SetUp has failed, and the context is null if the device did not
        // start.
        if (immediate())
            expectNoGlError(immediate());
    }

    GraphicsDevice& device() { return application.device; }
    DeviceContext& context() { return device().context; }
    ID3D11DeviceContext* immediate() { return device().context.immediateContext.get(); }

    std::vector<uint8_t> readTarget() {
        ComPtr<ID3D11Resource> resource;
        target.renderTargetView->GetResource(resource.put());
        return readTexture(device().device.get(), immediate(),
                           static_cast<ID3D11Texture2D*>(resource.get()));
    }

    // Declared first and so destroyed last, after the quad, the program and the textures made from
    // its device.
    DeviceTestApplication application;
    std::unique_ptr<FullScreenQuad> quad;
    PassProgram copyProgram;
    RenderTexture target;
    DepthTexture depth;
    RenderTexture greenImage;
};

// The target starts red and the depth at 0, in front of the quad. The pass covers the left half
// and draws the green image over the whole quad: the quad shows only where the depth was
// cleared, and the right half keeps the clear colour or the red.
TEST_F(RenderPassTest, ClearsWhatItIsAskedToAndDrawsInsideItsViewport) {
    struct Case {
        bool clearColour, clearDepth;
        Bytes left, right;
    };
    // With neither clear, depth 0 rejects the quad and red stays. Clearing the colour turns both
    // halves blue, since a clear ignores the viewport. Clearing the depth to 1 lets the quad
    // through, but only in the left half, which turns green.
    for (const Case& c : {Case{false, false, red, red}, Case{true, false, blue, blue},
                          Case{false, true, green, red}, Case{true, true, green, blue}}) {
        SCOPED_TRACE(std::string("colour cleared ") + (c.clearColour ? "yes" : "no") +
                     ", depth cleared " + (c.clearDepth ? "yes" : "no"));
        const float redColour[4] = {1, 0, 0, 1};
        immediate()->ClearRenderTargetView(target.renderTargetView.get(), redColour);
        // No depth in range is less than 0, so the quad fails the test everywhere unless the pass
        // clears the depth itself.
        immediate()->ClearDepthStencilView(depth.depthStencilView.get(), D3D11_CLEAR_DEPTH, 0.0f,
                                           0);
        {
            // The pass lasts until the closing brace, so its end has run before readTarget copies
            // the target out. The viewport is 8 pixels wide, half of the target.
            RenderPass pass(
                context(), {.name = "test",
                            .targets = {target.renderTargetView.get()},
                            .depth = depth.depthStencilView.get(),
                            .viewport = {0, 0, float(size) / 2, float(size), 0, 1},
                            .clearColour = c.clearColour ? std::optional(blueColour) : std::nullopt,
                            .clearDepth = c.clearDepth ? std::optional(1.0f) : std::nullopt});
            pass.read(0, {greenImage.shaderResourceView.get()});
            context().applyProgram(copyProgram);
            quad->bindAndDraw(context());
        }
        const std::vector<uint8_t> pixels = readTarget();
        // Columns 2 and 14 lie on either side of the viewport's edge at x = 8.
        EXPECT_EQ(pixelAt(pixels, size, 2, 8), c.left);
        EXPECT_EQ(pixelAt(pixels, size, size - 2, 8), c.right);
    }
}

// Takes reference counts before, during and after a pass. A count above the first one shows that
// the pass has the view bound; a return to it shows that nothing was kept.
TEST_F(RenderPassTest, EndLetsGoOfItsTargetsAndEmptiesOnlyTheSlotsItWasGiven) {
    const RenderTexture other(device(), size, size, DXGI_FORMAT_R8G8B8A8_UNORM);
    ID3D11ShaderResourceView* unrelated = other.shaderResourceView.get();
    // Slot 5 is filled from outside and lies between the slots the pass uses, so an end that
    // emptied a whole range would be caught.
    context().setPixelShaderResources(5, 1, &unrelated);
    ID3D11RenderTargetView* targetView = target.renderTargetView.get();
    ID3D11DepthStencilView* depthView = depth.depthStencilView.get();
    ID3D11ShaderResourceView* input = greenImage.shaderResourceView.get();
    // The raw pointers above add no references, so these counts are the baseline for the
    // comparisons after the pass.
    const ULONG targetReferences = references(targetView);
    const ULONG depthReferences = references(depthView);
    const ULONG inputReferences = references(input);
    // A reference rather than a copy, so the checks inside and after the pass see the slots as
    // they are at that moment.
    const auto& pixelSlots = context().shaderResources[size_t(ShaderStage::Pixel)];
    {
        // Target 0 is left empty on purpose: the view has to be bound, and later released, at
        // index 1.
        RenderPass pass(context(), {.name = "test",
                                    .targets = {nullptr, targetView},
                                    .depth = depthView,
                                    .viewport = device().viewport});
        pass.read(0, {input});
        // Two views from slot 20 on fill slots 20 and 21. With slot 0 this makes two separate
        // ranges for the end to empty.
        pass.read(20, {input, input});
        EXPECT_GT(references(targetView), targetReferences) << "bound as target 1";
        EXPECT_GT(references(depthView), depthReferences);
        EXPECT_EQ(pixelSlots[20], input);
        EXPECT_EQ(pixelSlots[21], input);
    }
    EXPECT_EQ(references(targetView), targetReferences);
    EXPECT_EQ(references(depthView), depthReferences);
    EXPECT_EQ(references(input), inputReferences);
    for (uint32_t slot : {0u, 20u, 21u})
        EXPECT_EQ(pixelSlots[slot], nullptr) << "slot " << slot;
    EXPECT_EQ(pixelSlots[5], unrelated) << "not the pass's input";
    // The pass leaves slot 5 alone, so the test empties it by hand before the texture behind it
    // goes away.
    unrelated = nullptr;
    context().setPixelShaderResources(5, 1, &unrelated);
}

} // namespace
} // namespace Vantor::Testing
