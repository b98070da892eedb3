// The device on a real SDL window (under Xvfb when there is no display of one's own).

#include "graphics/graphics_device.h"
#include "graphics/render_targets.h"
#include "platform/gpu/diagnostics.h"
#include "support/device_application.h"
#include "support/gpu_support.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace Vantor::Testing {
namespace {

// Runs the device on a window made by SDL. Without a display the tests are skipped, because SDL
// could not open one.
class WindowDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // Created after SDL's video subsystem is up, since starting it opens the window. The last
        // argument asks for a real window, and the check on sdlWindow() below confirms that there
        // is one.
        application = std::make_unique<DeviceTestApplication>(64, 48, false);
        ASSERT_TRUE(application->start());
        ASSERT_NE(application->window.handle->sdlWindow(), nullptr);
    }
    void TearDown() override {
        // The window and its context must go before the video subsystem that they depend on.
        application.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Held by pointer, so that its lifetime can be fitted between SDL's start and shutdown instead
    // of following the fixture's.
    std::unique_ptr<DeviceTestApplication> application;
};

TEST_F(WindowDeviceTest, PresentsToTheWindowAndCapturesTheBackBuffer) {
    GraphicsDevice& device = application->device;
    const float colour[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    device.context.immediateContext->ClearRenderTargetView(device.backBufferView.get(), colour);
    // The first present() serves the request; the second runs without one and must simply succeed.
    device.screenshotRequested = true;
    device.present();
    device.present();
    int width = 0, height = 0, channels = 0;
    const std::string png = (application->folder / "Screenshots" / "screenshot_0.png").string();
    stbi_uc* pixels = stbi_load(png.c_str(), &width, &height, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    // The clear colour after sRGB encoding: 0.5 becomes 188, 0.25 becomes about 0.537 * 255 = 137,
    // and 1.0 stays at 255.
    EXPECT_EQ(pixels[0], 188);
    EXPECT_EQ(pixels[1], 137);
    EXPECT_EQ(pixels[2], 255);
    stbi_image_free(pixels);
    EXPECT_TRUE(application->loggedErrors().empty());
}

// Provokes one driver error on purpose and expects it to arrive by both routes, as a debug message
// and as the error flag. A core profile rejects texture names that glGenTextures did not hand out.
TEST_F(WindowDeviceTest, DriverErrorsOnTheWindowContextReachTheDebugMessages) {
    // The device's context is current on this, its owner's, thread.
    glBindTexture(GL_TEXTURE_2D, 0x7fffffff); // a name nobody generated
    const std::vector<std::string> messages = Platform::Gpu::takeGlDebugMessages();
    ASSERT_EQ(messages.size(), 1u) << "no debug output on the SDL context";
    EXPECT_NE(messages[0].find("GL_INVALID_OPERATION"), std::string::npos) << messages[0];
    // The flag is separate from the message list, so taking the messages does not clear it; it is
    // taken here too.
    EXPECT_EQ(Platform::Gpu::takeGlError(application->device.context.immediateContext.get()),
              unsigned{GL_INVALID_OPERATION});
}

// Checks the device's state against SDL's own window flags after each toggle, with a present
// between them to show that the full-screen back buffer is usable.
TEST_F(WindowDeviceTest, TogglesFullScreenThroughSdlAndBack) {
    GraphicsDevice& device = application->device;
    SDL_Window* window = application->window.handle->sdlWindow();
    device.toggleFullScreen(device.screenWidth, device.screenHeight);
    EXPECT_FALSE(device.isWindowed());
    // SDL's desktop full-screen flag contains this bit too, so the mask recognises both kinds of
    // full screen.
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN, 0u);
    device.present();
    device.toggleFullScreen(64, 48);
    EXPECT_TRUE(device.isWindowed());
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_TRUE(application->loggedErrors().empty());
}

// Both a texture with data and a render target are made off the thread that owns the context, then
// used from the owner's thread.
TEST_F(WindowDeviceTest, ResourcesCreatedOnAnotherThreadAreReadyForTheFrameThread) {
    GraphicsDevice& device = application->device;
    RenderTexture target;
    ComPtr<ID3D11Texture2D> texture;
    std::thread loader([&] {
        const std::array<uint8_t, 16> texels{10, 20, 30, 40, 10, 20, 30, 40,
                                             10, 20, 30, 40, 10, 20, 30, 40};
        D3D11_TEXTURE2D_DESC desc;
        desc.Width = desc.Height = 2;
        desc.MipLevels = desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        // The row pitch is 2 texels * 4 bytes = 8. The slice pitch has no meaning for a 2D
        // texture.
        const D3D11_SUBRESOURCE_DATA data{texels.data(), 8, 0};
        texture = device.createTexture2D(desc, &data);
        target = RenderTexture(device, 2, 2, DXGI_FORMAT_R8G8B8A8_UNORM);
    });
    // The join must come before the first look at `texture` and `target`, which the loader writes
    // through references.
    loader.join();
    ASSERT_TRUE(texture);
    ASSERT_TRUE(target.renderTargetView);
    const auto pixels =
        readTexture(device.device.get(), device.context.immediateContext.get(), texture.get());
    // Texel (1, 1) of the 2-wide image is the last one, bytes 12 to 15, so the whole upload has to
    // have arrived.
    EXPECT_EQ(pixelAt(pixels, 2, 1, 1), (std::array<uint8_t, 4>{10, 20, 30, 40}));
    EXPECT_TRUE(application->loggedErrors().empty());
}

} // namespace
} // namespace Vantor::Testing
