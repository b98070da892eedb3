// Queued texts drawn onto a small back buffer and read back.

#include "graphics/graphics_device.h"
#include "renderer/text_overlay.h"
#include "support/device_application.h"
#include "support/gpu_support.h"

#include <gtest/gtest.h>

namespace Vantor::Testing {
namespace {

const std::string fontPath = "Assets/Fonts/open_sans/open_sans_14.spritefont";
using Pixel = std::array<uint8_t, 4>;

// Right and bottom are exclusive, so a box of four zeros contains no pixel.
struct Box {
    UINT left, top, right, bottom;
    bool contains(UINT x, UINT y) const { return x >= left && x < right && y >= top && y < bottom; }
};

class TextOverlayGpuTest : public ::testing::Test {
protected:
    static constexpr UINT width = 96;
    static constexpr UINT height = 48;

    DeviceTestApplication application{width, height};
    GraphicsDevice& device = application.device;

    void SetUp() override {
        ASSERT_TRUE(application.start());
        clearBackBuffer();
    }
    void TearDown() override {
        // If the application failed to start there may be no context to ask, but the logged errors
        // are still checked.
        if (device.context.immediateContext)
            expectNoGlError(immediate());
        EXPECT_EQ(application.loggedErrors(), std::vector<std::string>{});
    }

    ID3D11DeviceContext* immediate() { return device.context.immediateContext.get(); }

    // Besides clearing, this binds the back buffer as the only render target, without depth, so
    // the draws that follow land in it.
    void clearBackBuffer() {
        const float black[4] = {0, 0, 0, 1};
        ID3D11RenderTargetView* view = device.backBufferView.get();
        immediate()->ClearRenderTargetView(view, black);
        immediate()->OMSetRenderTargets(1, &view, nullptr);
    }

    std::vector<uint8_t> readBackBuffer() {
        ID3D11Resource* resource = nullptr;
        device.backBufferView->GetResource(&resource);
        // GetResource adds a reference for its caller. attach takes that one over instead of
        // adding another, so it is released when this function returns.
        auto texture = ComPtr<ID3D11Texture2D>::attach(static_cast<ID3D11Texture2D*>(resource));
        return readTexture(device.device.get(), immediate(), texture.get());
    }

    // Pixels inside `box` coloured like `colour` (its lit channels bright, the others dark), and
    // whether any pixel outside it is not black.
    struct Census {
        int matching = 0;
        bool litOutside = false;
    };
    // For green, a pixel of (10, 230, 5) matches, while a half-covered edge of (0, 120, 0) does
    // not. Alpha is ignored.
    static Census census(const std::vector<uint8_t>& pixels, const Box& box, Pixel colour) {
        Census result;
        for (UINT y = 0; y < height; ++y)
            for (UINT x = 0; x < width; ++x) {
                const auto pixel = pixelAt(pixels, width, x, y);
                const bool black = pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
                if (!box.contains(x, y)) {
                    result.litOutside |= !black;
                    continue;
                }
                bool like = true;
                for (int channel = 0; channel < 3; ++channel)
                    like &= colour[channel] ? pixel[channel] > 200 : pixel[channel] < 40;
                result.matching += like;
            }
        return result;
    }

    // Adding one before truncating rounds the far edges up: text from x = 1 that is 20.4 wide ends
    // at 21.4, and right becomes 22, so the partly covered column 21 is still inside.
    static Box boxOf(const SpriteFont& font, const std::string& text, float2 position) {
        const float2 size = font.measureString(text);
        return {UINT(position.x), UINT(position.y), UINT(position.x + size.x + 1.0f),
                UINT(position.y + size.y + 1.0f)};
    }
};

TEST_F(TextOverlayGpuTest, TextAppearsAtItsPositionInItsColour) {
    struct Case {
        float2 position;
        float4 colour;
        Pixel expected;
    };
    const Case cases[] = {
        {{1, 1}, {0, 1, 0, 1}, {0, 255, 0, 255}},
        {{40, 20}, {1, 0, 0, 1}, {255, 0, 0, 255}},
        {{20, 8}, {1, 1, 1, 1}, {255, 255, 255, 255}},
    };
    TextOverlay overlay(device);
    ASSERT_TRUE(overlay.loadFont(fontPath));
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "at " << test.position.x << ", " << test.position.y);
        // One overlay serves all the cases, so the previous text must be wiped or it would count
        // as lit outside the new box.
        clearBackBuffer();
        overlay.queueText({"HM", test.position, test.colour});
        overlay.drawQueuedText();
        EXPECT_TRUE(overlay.queuedTexts().empty());
        const Census found = census(
            readBackBuffer(), boxOf(*overlay.font(fontPath), "HM", test.position), test.expected);
        // A low bar, because smoothed glyph edges fall short of the brightness census asks for and
        // only well-covered pixels count.
        EXPECT_GT(found.matching, 10);
        EXPECT_FALSE(found.litOutside);
    }
}

TEST_F(TextOverlayGpuTest, LaterTextIsDrawnOverEarlierText) {
    TextOverlay overlay(device);
    ASSERT_TRUE(overlay.loadFont(fontPath));
    overlay.queueText({"HM", {4, 4}, {1, 0, 0, 1}});
    overlay.queueText({"HM", {4, 4}, {0, 0, 1, 1}});
    overlay.drawQueuedText();
    // Where both glyphs cover a pixel equally, blue over red leaves more blue than red; red
    // over blue would leave more red.
    const std::vector<uint8_t> pixels = readBackBuffer();
    // At half coverage with ordinary blending, red leaves 128, then blue over it leaves about 64
    // red and 128 blue. The blue count is needed as well, because an empty target has no pixel
    // with more red than blue.
    int blue = 0, redOverBlue = 0;
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x) {
            const auto pixel = pixelAt(pixels, width, x, y);
            blue += pixel[2] > 100;
            redOverBlue += pixel[0] > pixel[2];
        }
    EXPECT_GT(blue, 10);
    EXPECT_EQ(redOverBlue, 0);
}

TEST_F(TextOverlayGpuTest, GlyphsBeyondOneDrawAreDrawnToo) {
    TextOverlay overlay(device);
    ASSERT_TRUE(overlay.loadFont(fontPath));
    // A first line of more glyphs than one draw takes, mostly off the target, then one more.
    const std::string text = std::string(SpriteBatch::maxSpritesPerDraw, 'H') + "\nM";
    overlay.queueText({text, {1, 1}, {0, 1, 0, 1}});
    overlay.drawQueuedText();
    const float spacing = overlay.font(fontPath)->lineSpacing();
    // The second line starts one spacing below the text's top at y = 1. Its end must stay within
    // the 48 rows, as the loop below reads each row of the box; a spacing of 19 gives rows 20 to
    // 38.
    const Box secondLine{0, UINT(1 + spacing), 24, UINT(1 + 2 * spacing)};
    std::vector<uint8_t> pixels = readBackBuffer();
    int lit = 0;
    for (UINT y = secondLine.top; y < secondLine.bottom; ++y)
        for (UINT x = secondLine.left; x < secondLine.right; ++x)
            lit += pixelAt(pixels, width, x, y)[1] > 200;
    EXPECT_GT(lit, 5);
}

TEST_F(TextOverlayGpuTest, NothingIsDrawnWithoutAFont) {
    TextOverlay overlay(device);
    overlay.queueText({"HM", {1, 1}, {1, 1, 1, 1}});
    // Without a font the text is turned away when it is queued, not kept until a font arrives.
    EXPECT_TRUE(overlay.queuedTexts().empty());
    overlay.drawQueuedText();
    // Nothing lies inside the empty box, so litOutside speaks for the whole target and the colour
    // plays no part.
    const Census found = census(readBackBuffer(), {0, 0, 0, 0}, {0, 0, 0, 0});
    EXPECT_FALSE(found.litOutside);
}

// The copy's state is bound through device.context, the text is drawn with its own, and the same
// copy state is bound again. If the second binding were skipped as already in place, the final
// draw would run with the text's state and the target would not turn blue.
TEST_F(TextOverlayGpuTest, BindingsThroughTheShadowReachTheContextAfterTheText) {
    TextOverlay overlay(device);
    ASSERT_TRUE(overlay.loadFont(fontPath));
    // A blue source copied over the whole target by the passthrough program.
    const std::vector<uint8_t> blue = [] {
        std::vector<uint8_t> texels(width * height * 4);
        for (size_t i = 0; i < texels.size(); i += 4)
            texels[i + 2] = texels[i + 3] = 255;
        return texels;
    }();
    auto source = createTexture2D(device.device.get(), width, height, DXGI_FORMAT_R8G8B8A8_UNORM,
                                  D3D11_BIND_SHADER_RESOURCE, 1, 1, 0, blue.data());
    auto sourceView = createShaderResourceView(device.device.get(), source.get());
    ID3D11ShaderResourceView* views[] = {sourceView.get()};
    auto* vertexShader =
        device.shaders.getVertexShader("Shaders/Core/Passthrough/Vertex/Pos1_VS.cso");
    auto* pixelShader =
        device.shaders.getPixelShader("Shaders/Core/Passthrough/Pixel/PosHLoadTex_PS.cso");
    // Both are dereferenced in bindCopy, so the test has to stop here if either is null.
    ASSERT_TRUE(vertexShader && pixelShader);
    const QuadMesh quad = createQuad(device.device.get());
    auto bindCopy = [&] {
        device.context.setShaders(vertexShader->shader.get(), nullptr, nullptr, nullptr,
                                  pixelShader->shader.get());
        device.context.setPixelShaderResources(0, 1, views);
        device.context.bindMesh(quad.vertices.get(), 12, quad.indices.get(), DXGI_FORMAT_R16_UINT,
                                quad.layout.get(), D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    };
    bindCopy();
    overlay.queueText({"HM", {1, 1}, {0, 1, 0, 1}});
    overlay.drawQueuedText();

    clearBackBuffer();
    // Set again because drawing the text may have left another viewport, and the quad has to cover
    // the whole target.
    setViewport(immediate(), width, height);
    bindCopy();
    // Issued on the immediate context itself, so it uses whatever bindings have really reached it.
    immediate()->DrawIndexed(6, 0, 0);
    immediate()->ClearState(); // bound views would keep the device alive past the test
    const std::vector<uint8_t> pixels = readBackBuffer();
    // All 96 * 48 = 4608 pixels must be blue; a single one left black or green breaks the
    // equality.
    EXPECT_EQ(census(pixels, {0, 0, width, height}, {0, 0, 255, 255}).matching,
              int(width * height));
}

} // namespace
} // namespace Vantor::Testing
