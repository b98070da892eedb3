/*
 * Takes a GraphicsDevice through its life: built from settings, switched between window and full
 * screen, resized, presented with a screenshot, and shut down. Settings are changed before
 * start(), which turns them into a device; the tests then compare the device's fields with what
 * the swap chain itself reports. The screenshot tests share a fixture that is already started and
 * judge the result by the files that appear in the application's folder. Logged errors are part of
 * the expected result, both where there should be none and where a failure must be reported.
 */
#include "graphics/graphics_device.h"
#include "graphics/input_layouts.h"
#include "support/device_application.h"
#include "support/gpu_support.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>
#include <iterator>

namespace Vantor::Testing {
namespace {

namespace fs = std::filesystem;

// Asks the swap chain instead of the device's own fields, so that a test can tell when the two
// disagree. If GetBuffer fails, the test is marked failed and the caller gets a zeroed
// description, not a crash.
D3D11_TEXTURE2D_DESC backBufferDesc(GraphicsDevice& device) {
    ComPtr<ID3D11Texture2D> backBuffer;
    EXPECT_EQ(device.swapChain->GetBuffer(0, backBuffer.put()), S_OK);
    D3D11_TEXTURE2D_DESC desc{};
    if (backBuffer)
        backBuffer->GetDesc(&desc);
    return desc;
}

// Covers what start() must leave ready, then what shutdown() must take away again.
TEST(GraphicsDeviceTest, InitializeBuildsTheDeviceFromTheSettings) {
    DeviceTestApplication application(40, 24);
    application.settings.vsync = true;
    ASSERT_TRUE(application.start());
    GraphicsDevice& device = application.device;
    EXPECT_TRUE(device.device);
    EXPECT_TRUE(device.context.immediateContext);
    EXPECT_TRUE(device.backBufferView);
    EXPECT_EQ(device.clientWidth, 40u);
    EXPECT_EQ(device.clientHeight, 24u);
    // The screen of this setup is twice as wide as the requested client area: 40 gives 80 here,
    // and 32 gives 64 in the full-screen test below.
    EXPECT_EQ(device.screenWidth, 80u);
    EXPECT_TRUE(device.vsync);
    EXPECT_TRUE(device.isWindowed());
    EXPECT_EQ(device.viewport.Width, 40.0f);
    EXPECT_EQ(device.viewport.Height, 24.0f);
    EXPECT_EQ(device.viewport.MaxDepth, 1.0f);
    EXPECT_EQ(device.adapters.size(), 1u);
    ASSERT_EQ(device.outputs.size(), 1u);
    // The modes are looked up by the raw pointer of the output, which `outputs` keeps alive.
    EXPECT_EQ(device.displayModes[device.outputs[0].get()].size(), 1u);
    const D3D11_TEXTURE2D_DESC desc = backBufferDesc(device);
    // With an sRGB format the GPU encodes linear colours as it writes them; the values expected
    // from the screenshots depend on this.
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    EXPECT_EQ(desc.Width, 40u);
    // The layouts are reached through InputLayouts and not through the device, so a layout that
    // failed to build would otherwise go unnoticed until a mesh used it.
    for (ID3D11InputLayout* layout :
         {InputLayouts::Pos1_Vertex, InputLayouts::Pos1Col1_Vertex, InputLayouts::Pos1Tex1_Vertex,
          InputLayouts::Pos1Norm1Tex1_Vertex, InputLayouts::Pos1Norm1Tex1Tan1_Vertex,
          InputLayouts::Pos1Norm1Tex1Tan1Skinned_Vertex, InputLayouts::Pos1Norm1Tex1_Instanced,
          InputLayouts::Pos1Tex2_Vertex})
        EXPECT_NE(layout, nullptr);
    EXPECT_TRUE(application.loggedErrors().empty());

    // Shutdown must also clear the shared layout pointers, or they would dangle once the device is
    // gone.
    device.shutdown();
    EXPECT_FALSE(device.device);
    EXPECT_FALSE(device.swapChain);
    EXPECT_EQ(InputLayouts::Pos1_Vertex, nullptr);
    // A repeated shutdown finds everything already released and must do nothing.
    device.shutdown();
}

// Starting in full screen overrides the requested client size: 32 is asked for, and the client
// area and the back buffer both come out 64 wide.
TEST(GraphicsDeviceTest, FullScreenSettingStartsFullScreenAtTheScreenSize) {
    DeviceTestApplication application(32, 16);
    application.settings.windowed = false;
    ASSERT_TRUE(application.start());
    GraphicsDevice& device = application.device;
    EXPECT_FALSE(device.isWindowed());
    EXPECT_EQ(device.clientWidth, 64u);
    EXPECT_EQ(backBufferDesc(device).Width, 64u);
    // The swap chain is asked as well, since isWindowed() is the device's own view of the state.
    // The null argument says that the output is not wanted.
    BOOL fullscreen = FALSE;
    device.swapChain->GetFullscreenState(&fullscreen, nullptr);
    EXPECT_TRUE(fullscreen);
    EXPECT_TRUE(application.loggedErrors().empty());
}

// A failed start must report failure, leave no swap chain behind and log both its own message and
// the reason beneath it.
TEST(GraphicsDeviceTest, SwapChainThatCannotBeMadeFailsInitialization) {
    DeviceTestApplication application(20000, 16); // wider than any texture may be
    EXPECT_FALSE(application.start());
    EXPECT_FALSE(application.device.swapChain);
    EXPECT_EQ(application.loggedErrors(),
              (std::vector<std::string>{"Unable to create the swap chain.",
                                        "Texture2D: Width 20000 (must be 1..16384)"}));
    // Shutdown must also cope with a device whose initialization stopped halfway.
    application.device.shutdown();
    EXPECT_FALSE(application.device.device);
}

TEST(GraphicsDeviceTest, ToggleTwiceReturnsToWindowedState) {
    DeviceTestApplication application;
    ASSERT_TRUE(application.start());
    GraphicsDevice& device = application.device;
    // The first toggle is given the screen's size and the second a window's size, 32 by 32; what
    // is checked is the state, not the resulting size.
    device.toggleFullScreen(device.screenWidth, device.screenHeight);
    EXPECT_FALSE(device.isWindowed());
    device.toggleFullScreen(32, 32);
    EXPECT_TRUE(device.isWindowed());
    EXPECT_TRUE(application.loggedErrors().empty());
}

// Covers a resize before there is a swap chain, which must leave the client size at 0, and one
// while the back buffer is the render target.
TEST(GraphicsDeviceTest, ResizeRebuildsTheBackBufferEvenWhileItIsBound) {
    DeviceTestApplication application;
    GraphicsDevice& device = application.device;
    device.onResize(100, 100); // no swap chain yet: nothing happens
    EXPECT_EQ(device.clientWidth, 0u);
    ASSERT_TRUE(application.start());
    // A borrowed pointer for the bind below. onResize replaces the view, so it must not be used
    // after that call.
    ID3D11RenderTargetView* backBuffer = device.backBufferView.get();
    // The bind makes the context hold on to the back buffer, and DXGI refuses to resize buffers
    // that are still referenced. onResize therefore has to release this bind as well as its own
    // view.
    device.context.immediateContext->OMSetRenderTargets(1, &backBuffer, nullptr);
    device.onResize(48, 20);
    EXPECT_TRUE(device.backBufferView);
    EXPECT_EQ(backBufferDesc(device).Width, 48u);
    EXPECT_EQ(backBufferDesc(device).Height, 20u);
    EXPECT_EQ(device.viewport.Width, 48.0f);
    EXPECT_EQ(device.clientHeight, 20u);
    EXPECT_TRUE(application.loggedErrors().empty());
}

// The 24 by 16 back buffer is small enough to compare pixel by pixel, and wide enough to split
// into two halves of 12 columns.
class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(application.start()); }

    // The name the device is expected to give picture `number`, counted from 0.
    fs::path screenshot(int number) {
        return application.folder / "Screenshots" /
               ("screenshot_" + std::to_string(number) + ".png");
    }

    DeviceTestApplication application{24, 16};
    GraphicsDevice& device = application.device;
};

TEST_F(ScreenshotTest, RequestIsServedOnceAtThePresentAndThePngHoldsTheBackBuffer) {
    // Left half red, right half a linear grey that the back buffer stores sRGB-encoded.
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    // The clear fills the whole buffer with grey; the quad drawn later covers the left half with
    // red.
    ID3D11DeviceContext* context = device.context.immediateContext.get();
    context->ClearRenderTargetView(device.backBufferView.get(), grey);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    // Kept across both presents, so that the file can be compared with the texture it was taken
    // from.
    ComPtr<ID3D11Texture2D> backBuffer;
    ASSERT_EQ(device.swapChain->GetBuffer(0, backBuffer.put()), S_OK);
    // The quad spans x from -1 to 0 and y from 1 to -1 in clip space, which is columns 0 to 11 of
    // 24.
    auto quad = createQuad(device.device.get(), -1, 1, 0, -1);
    auto vertexShader =
        loadVertexShader(device.device.get(), "Shaders/Core/Passthrough/Vertex/Pos1_VS.cso");
    auto solid = loadPixelShader(device.device.get(), "Shaders/Test/SolidColour_PS.cso");
    auto constants = createConstantBuffer(device.device.get(), red, 16);
    ID3D11Buffer* buffer = constants.get();
    ID3D11RenderTargetView* target = device.backBufferView.get();
    context->OMSetRenderTargets(1, &target, nullptr);
    context->RSSetViewports(1, &device.viewport);
    context->PSSetConstantBuffers(0, 1, &buffer);
    context->VSSetShader(vertexShader.get(), nullptr, 0);
    context->PSSetShader(solid.get(), nullptr, 0);
    bindQuad(context, quad);
    context->DrawIndexed(6, 0, 0);

    // Setting the flag captures nothing yet. The next present() writes the file and clears the
    // flag, so the present after it must not write screenshot_1.png.
    device.screenshotRequested = true;
    device.present();
    EXPECT_FALSE(device.screenshotRequested);
    ASSERT_TRUE(fs::exists(screenshot(0)));
    device.present();
    EXPECT_FALSE(fs::exists(screenshot(1)));

    // The readback has four bytes a pixel, while the PNG is loaded with three. Pixel i therefore
    // starts at i * 4 in one and i * 3 in the other, and alpha is left out of the comparison.
    const auto expected = readTexture(device.device.get(), context, backBuffer.get());
    int width = 0, height = 0, channels = 0;
    stbi_uc* png = stbi_load(screenshot(0).c_str(), &width, &height, &channels, 3);
    ASSERT_NE(png, nullptr);
    ASSERT_EQ(width, 24);
    ASSERT_EQ(height, 16);
    for (int i = 0; i < width * height; ++i) {
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(png[i * 3 + c], expected[size_t(i) * 4 + c]) << "pixel " << i;
    }
    EXPECT_EQ(png[0], 255);
    // Red byte of the last pixel in the first row, at index 23 * 3 = 69. Linear 0.5 encodes to
    // about 0.735 in sRGB, and 0.735 * 255 rounds to 188.
    EXPECT_EQ(png[(width - 1) * 3], 188);
    stbi_image_free(png);
    expectNoGlError(context);
    EXPECT_TRUE(application.loggedErrors().empty());
}

// With number 1 already taken, two captures must produce 0 and 2 and leave the existing file as it
// was.
TEST_F(ScreenshotTest, NumbersCountUpAndSkipFilesOfEarlierRuns) {
    writeFile(screenshot(1), "an earlier run's picture");
    for (int i = 0; i < 2; ++i)
        device.captureScreenshot();
    EXPECT_TRUE(fs::exists(screenshot(0)));
    EXPECT_EQ(readFile(screenshot(1)), "an earlier run's picture");
    EXPECT_TRUE(fs::exists(screenshot(2)));
}

// Without its folder the first capture cannot write number 0. Once the folder is back, the next
// capture is number 1, so a failure does not hand its number on.
TEST_F(ScreenshotTest, FailedCaptureLogsAndStillUsesItsNumber) {
    fs::remove_all(application.folder / "Screenshots");
    device.captureScreenshot();
    EXPECT_EQ(application.loggedErrors(),
              std::vector<std::string>{"Unable to capture a screenshot of the current frame."});
    fs::create_directories(application.folder / "Screenshots");
    device.captureScreenshot();
    EXPECT_FALSE(fs::exists(screenshot(0)));
    EXPECT_TRUE(fs::exists(screenshot(1)));
}

// A screenshot goes into the folder made for it or nowhere: never beside it under a run-together
// name, never into the working directory.
TEST_F(ScreenshotTest, AFolderThatCannotBeMadeSkipsTheScreenshot) {
    const fs::path blocked = application.folder / "blocked";
    fs::create_directories(blocked);
    // A file that already has the folder's name makes it impossible to create the folder.
    writeFile(blocked / "Screenshots", "a file, not a folder");
    struct Case {
        const char* name;
        std::string base; // "" for the per-user data folder
        // Stands in for the application's per-user data folder; empty means that there is none.
        std::string dataFolder;
    };
    // In the third case, joining the path and the name without a slash would give
    // "blockedScreenshots", next to the blocked folder; the loop looks for exactly that name.
    const Case cases[] = {
        {"Screenshots is a file", blocked.string(), ""},
        {"no per-user data folder", "", ""},
        {"data folder without its slash", "", blocked.string()},
    };
    for (const Case& c : cases) {
        // The log grows from case to case, so each one looks just at the lines added after this
        // count.
        const size_t before = application.loggedErrors().size();
        application.appDataFolder = c.dataFolder;
        // An empty base is passed as null, which makes the application fall back to appDataFolder,
        // set just above.
        EXPECT_FALSE(application.createScreenshotFolder(c.base.empty() ? nullptr : c.base.c_str()))
            << c.name;
        device.captureScreenshot();
        const auto lines = application.loggedErrors();
        ASSERT_EQ(lines.size(), before + 2) << c.name;
        EXPECT_EQ(lines[before], "Unable to capture a screenshot of the current frame.");
        // Relative paths, so this and the next check look into the working directory.
        EXPECT_FALSE(fs::exists("screenshot_0.png")) << c.name;
        EXPECT_FALSE(fs::exists("Screenshots")) << c.name;
        EXPECT_FALSE(fs::exists(application.folder / "blockedScreenshots")) << c.name;
        // The one entry allowed is the file written before the loop; a second would be a picture
        // that strayed in.
        EXPECT_EQ(std::distance(fs::directory_iterator(blocked), fs::directory_iterator()), 1)
            << c.name;
    }
    // A usable folder must bring screenshots back after the failures. The picture is number 0, so
    // the three skipped captures used up no number, unlike the failed write in the test above.
    const fs::path base = application.folder / "elsewhere";
    ASSERT_TRUE(application.createScreenshotFolder(base.string().c_str()));
    device.captureScreenshot();
    EXPECT_TRUE(fs::exists(base / "Screenshots" / "screenshot_0.png"));
}

} // namespace
} // namespace Vantor::Testing
