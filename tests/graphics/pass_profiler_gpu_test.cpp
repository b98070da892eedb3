// The profiler on the real driver: each mode times the passes drawn through the context.

#include "graphics/device_context.h"
#include "graphics/pass_profiler.h"
#include "platform/gpu/gpu_wait.h"
#include "support/gpu_support.h"

#include <gtest/gtest.h>

namespace Vantor::Testing {
namespace {

class PassProfilerGpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        gpu = createGpuDevice();
        ASSERT_TRUE(gpu.device);
        context.immediateContext = gpu.context;
        target = createTexture2D(gpu.device.get(), 512, 512, DXGI_FORMAT_R32G32B32A32_FLOAT,
                                 D3D11_BIND_RENDER_TARGET);
        targetView = createRenderTargetView(gpu.device.get(), target.get());
    }

    void TearDown() override {
        context.profiler = nullptr;
        if (gpu.context)
            expectNoGlError(gpu.context.get());
    }

    // One frame of two passes, the second run twice.
    void renderFrame(PassProfiler& profiler) {
        profiler.beginFrame();
        {
            ProfiledScope timing(context, "clear");
            clear(0.5f);
        }
        for (float value : {0.25f, 0.75f}) {
            ProfiledScope timing(context, "lights");
            clear(value);
        }
        profiler.endFrame();
    }

    void clear(float value) {
        const float colour[4] = {value, value, value, 1.0f};
        gpu.context->ClearRenderTargetView(targetView.get(), colour);
    }

    GpuDevice gpu;
    DeviceContext context;
    ComPtr<ID3D11Texture2D> target;
    ComPtr<ID3D11RenderTargetView> targetView;
};

TEST_F(PassProfilerGpuTest, SynchronousTimesArriveWithTheirFrame) {
    PassProfiler profiler(gpu.device.get(), gpu.context.get(), ProfilingMode::Synchronous);
    context.profiler = &profiler;
    renderFrame(profiler);
    EXPECT_EQ(profiler.latestFrameNumber(), 1u);
    const auto& passes = profiler.latestFrame().passes();
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].name, "clear");
    EXPECT_EQ(passes[1].name, "lights");
    for (const PassTime& pass : passes) {
        EXPECT_GT(pass.milliseconds, 0.0) << pass.name;
        EXPECT_GT(pass.cpuMilliseconds, 0.0) << pass.name;
    }
}

// Frames here are throttled to the GPU the way a present is: each frame's times are read at the
// end of the next one, without the profiler ever waiting.
TEST_F(PassProfilerGpuTest, TimestampTimesArriveAFrameLaterWithoutAWait) {
    PassProfiler profiler(gpu.device.get(), gpu.context.get(), ProfilingMode::Timestamps);
    context.profiler = &profiler;
    std::vector<uint64_t> published;
    profiler.setFrameListener([&](uint64_t number, const FramePassTimes& times) {
        published.push_back(number);
        ASSERT_EQ(times.passes().size(), 2u);
        EXPECT_EQ(times.passes()[0].name, "clear");
        EXPECT_EQ(times.passes()[1].name, "lights");
        for (const PassTime& pass : times.passes())
            EXPECT_GE(pass.milliseconds, 0.0) << pass.name;
    });
    for (int frame = 0; frame < 6; ++frame) {
        renderFrame(profiler);
        Platform::Gpu::waitForGpu(gpu.context.get());
    }
    // The last frame may still be on its way; every earlier one has come, in order.
    ASSERT_GE(published.size(), 5u);
    for (size_t i = 0; i < published.size(); ++i)
        EXPECT_EQ(published[i], i + 1);
    EXPECT_EQ(profiler.droppedFrames(), 0u);
    EXPECT_EQ(profiler.averages().size(), 2u);
}

// Frames issued faster than the GPU runs them are dropped, not waited for.
TEST_F(PassProfilerGpuTest, TimestampFramesTheGpuHasNotReachedAreDroppedInsteadOfWaitedFor) {
    PassProfiler profiler(gpu.device.get(), gpu.context.get(), ProfilingMode::Timestamps);
    context.profiler = &profiler;
    uint64_t last = 0;
    size_t count = 0;
    profiler.setFrameListener([&](uint64_t number, const FramePassTimes&) {
        EXPECT_GT(number, last) << "in order";
        last = number;
        ++count;
    });
    for (int frame = 0; frame < 12; ++frame)
        renderFrame(profiler);
    // At most the four frames in flight are neither published nor dropped.
    EXPECT_GE(count + profiler.droppedFrames(), 12u - 4u);
    EXPECT_LE(count + profiler.droppedFrames(), 12u);
}

} // namespace
} // namespace Vantor::Testing
