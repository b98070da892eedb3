// The display side without a display: one adapter, one output with one mode, and a swap chain
// whose back buffer is an sRGB texture.

#include "platform/gpu/diagnostics.h"
#include "platform/window/window.h"
#include "support/gpu_support.h"

#include <gtest/gtest.h>

namespace Vantor::Testing {
namespace {

using Platform::Message;

// Each test starts with a new device, a 32 x 16 window and a two-buffer sRGB swap chain that
// presents to it. The tests then query the adapter and output, draw into the back buffer, resize
// it, or switch its state. Window messages go through a queue that outlives a single test, so the
// fixture empties it both before and after.
class SwapChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Discards messages left over from earlier code, since the resize test checks the first
        // message it finds.
        TearDown();
        gpu = createGpuDevice();
        ASSERT_TRUE(gpu.device);
        ASSERT_TRUE(window.create("swap chain test", {0, 0}, 32, 16, nullptr, nullptr, true));
        ASSERT_EQ(CreateDXGIFactory(factory.put()), S_OK);
        DXGI_SWAP_CHAIN_DESC desc;
        desc.BufferDesc.Width = 32;
        desc.BufferDesc.Height = 16;
        desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
        desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        desc.BufferCount = 2;
        desc.OutputWindow = &window;
        desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
        ASSERT_EQ(factory->CreateSwapChain(gpu.device.get(), &desc, swapChain.put()), S_OK);
    }

    // Takes messages off the queue until none is left; their contents do not matter.
    void TearDown() override {
        Message message;
        while (Platform::peekMessage(message)) {
        }
    }

    // Members are destroyed in reverse order, so the swap chain goes before the window whose
    // address it was given, and the device goes last.
    GpuDevice gpu;
    Platform::Window window;
    ComPtr<IDXGIFactory> factory;
    ComPtr<IDXGISwapChain> swapChain;
};

TEST_F(SwapChainTest, OneAdapterWithOneOutputAndOneModeEndWithNotFound) {
    ComPtr<IDXGIAdapter> adapter;
    ASSERT_EQ(factory->EnumAdapters(0, adapter.put()), S_OK);
    ComPtr<IDXGIAdapter> second;
    EXPECT_EQ(factory->EnumAdapters(1, second.put()), DXGI_ERROR_NOT_FOUND);
    ComPtr<IDXGIOutput> output;
    ASSERT_EQ(adapter->EnumOutputs(0, output.put()), S_OK);
    ComPtr<IDXGIOutput> secondOutput;
    EXPECT_EQ(adapter->EnumOutputs(1, secondOutput.put()), DXGI_ERROR_NOT_FOUND);
    UINT count = 0;
    // With no array, the call only reports how many modes there are. The second call takes that
    // count as the capacity of its array.
    ASSERT_EQ(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 0, &count, nullptr),
              S_OK);
    // Must stop the test on failure, because the next call writes into a single mode structure.
    ASSERT_EQ(count, 1u);
    DXGI_MODE_DESC mode;
    ASSERT_EQ(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 0, &count, &mode), S_OK);
    EXPECT_EQ(mode.Width, 800u);
    EXPECT_EQ(mode.Height, 600u);
    EXPECT_EQ(mode.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
}

TEST_F(SwapChainTest, BackBufferIsAnSrgbTextureThatEncodesLinearValues) {
    ComPtr<ID3D11Texture2D> backBuffer;
    ASSERT_EQ(swapChain->GetBuffer(0, backBuffer.put()), S_OK);
    D3D11_TEXTURE2D_DESC desc;
    backBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);
    auto view = createRenderTargetView(gpu.device.get(), backBuffer.get());
    const float linear[4] = {0.5f, 0.0f, 1.0f, 1.0f};
    gpu.context->ClearRenderTargetView(view.get(), linear);
    EXPECT_EQ(swapChain->Present(0, 0), S_OK);
    const auto pixels = readTexture(gpu.device.get(), gpu.context.get(), backBuffer.get());
    // Linear 0.5 encodes to about 0.735 in sRGB, and 0.735 * 255 rounds to 188, where a plain
    // store would give about 128. The values 0 and 1 are unchanged by the curve. Pixel (31, 15) is
    // the last one, so the clear reached the far corner.
    EXPECT_EQ(pixelAt(pixels, 32, 31, 15), (std::array<uint8_t, 4>{188, 0, 255, 255}));
}

TEST_F(SwapChainTest, BuffersResizeOnlyOnceEveryReferenceIsGone) {
    ComPtr<ID3D11Texture2D> backBuffer;
    ASSERT_EQ(swapChain->GetBuffer(0, backBuffer.put()), S_OK);
    auto view = createRenderTargetView(gpu.device.get(), backBuffer.get());
    // Dropping the texture pointer is not enough: the render target view still holds a reference,
    // the single one counted in the message below.
    backBuffer.reset();
    EXPECT_EQ(swapChain->ResizeBuffers(3, 64, 48, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 0),
              DXGI_ERROR_INVALID_CALL);
    EXPECT_EQ(Platform::Gpu::takeFailureReason(),
              "SwapChain::ResizeBuffers: the back buffer is still in use (references beyond the "
              "swap chain's: 1)");
    // Releases the last outside reference, after which the same call succeeds; the refused attempt
    // has left the swap chain usable.
    view.reset();
    ASSERT_EQ(swapChain->ResizeBuffers(3, 64, 48, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 0), S_OK);
    // The buffer has to be fetched again to see the new size.
    ASSERT_EQ(swapChain->GetBuffer(0, backBuffer.put()), S_OK);
    D3D11_TEXTURE2D_DESC desc;
    backBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Height, 48u);
}

TEST_F(SwapChainTest, ResizingTheTargetReachesTheApplicationAsAWindowResize) {
    DXGI_MODE_DESC mode;
    mode.Width = 640;
    mode.Height = 480;
    mode.Format = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    ASSERT_EQ(swapChain->ResizeTarget(&mode), S_OK);
    Message message;
    // The resize must be the first message waiting, so set-up may not leave another one ahead of
    // it.
    ASSERT_TRUE(Platform::peekMessage(message));
    EXPECT_EQ(message.message, Platform::WM_SIZE);
    // The size is packed into one parameter, with the width in the low 16 bits and the height in
    // the next 16.
    EXPECT_EQ(Platform::lowWord(uint64_t(message.lParam)), 640);
    EXPECT_EQ(Platform::highWord(uint64_t(message.lParam)), 480);
}

TEST_F(SwapChainTest, FullScreenStateFollowsTheLastSuccessfulSwitch) {
    // Starts as TRUE so that the first check passes only if the call really writes FALSE.
    BOOL fullscreen = TRUE;
    swapChain->GetFullscreenState(&fullscreen, nullptr);
    EXPECT_FALSE(fullscreen);
    ASSERT_EQ(swapChain->SetFullscreenState(TRUE, nullptr), S_OK);
    swapChain->GetFullscreenState(&fullscreen, nullptr);
    EXPECT_TRUE(fullscreen);
    ASSERT_EQ(swapChain->SetFullscreenState(FALSE, nullptr), S_OK);
    swapChain->GetFullscreenState(&fullscreen, nullptr);
    EXPECT_FALSE(fullscreen);
}

} // namespace
} // namespace Vantor::Testing
