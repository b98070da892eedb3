// The profiler on the real driver: each mode times the passes drawn through the context.

#include "graphics/device_context.h"
#include "graphics/pass_profiler.h"
#include "support/gpu_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Vantor::Testing {
namespace {

class PassProfilerGpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        gpu = createGpuDevice();
        ASSERT_TRUE(gpu.device);
        context.immediateContext = gpu.context;
        target = createTexture2D(gpu.device.get(), 1024, 1024, DXGI_FORMAT_R32G32B32A32_FLOAT,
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

TEST_F(PassProfilerGpuTest, TimestampTimesArriveSomeFramesLaterWithoutAWait) {
    PassProfiler profiler(gpu.device.get(), gpu.context.get(), ProfilingMode::Timestamps);
    context.profiler = &profiler;
    renderFrame(profiler);
    EXPECT_EQ(profiler.latestFrameNumber(), 0u) << "the first frame was waited for";
    std::vector<uint64_t> published;
    profiler.setFrameListener([&](uint64_t number, const FramePassTimes& times) {
        published.push_back(number);
        EXPECT_EQ(times.passes().size(), 2u);
        for (const PassTime& pass : times.passes())
            EXPECT_GE(pass.milliseconds, 0.0) << pass.name;
    });
    for (int frame = 0; frame < 12; ++frame)
        renderFrame(profiler);
    ASSERT_FALSE(published.empty());
    EXPECT_TRUE(std::is_sorted(published.begin(), published.end()));
    // Every frame is published or dropped, except the few still in flight.
    EXPECT_LE(published.back(), 13u);
    EXPECT_GE(published.size() + profiler.droppedFrames(), 13u - 4u);
    EXPECT_EQ(profiler.averages().size(), 2u);
}

} // namespace
} // namespace Vantor::Testing
