// Timestamp and disjoint queries: issued at End, read later without waiting.

#include "platform/gpu/gpu_wait.h"
#include "support/gpu_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace Vantor::Testing {
namespace {

// Gives each test a device and a render target whose one use is to keep the GPU busy between
// timestamps.
class QueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        gpu = createGpuDevice();
        ASSERT_TRUE(gpu.device);
        // 1024 by 1024 pixels of 16 bytes each make the 16 megabytes that someWork clears.
        target = createTexture2D(gpu.device.get(), 1024, 1024, DXGI_FORMAT_R32G32B32A32_FLOAT,
                                 D3D11_BIND_RENDER_TARGET);
        targetView = createRenderTargetView(gpu.device.get(), target.get());
    }

    void TearDown() override {
        if (gpu.context)
            expectNoGlError(gpu.context.get());
    }

    // A fatal assertion cannot be used in a function that returns a value, so a failure is only
    // recorded here and callers assert that the pointer is set.
    ComPtr<ID3D11Query> createQuery(D3D11_QUERY kind) {
        const D3D11_QUERY_DESC desc{kind, 0};
        ComPtr<ID3D11Query> query;
        EXPECT_EQ(gpu.device->CreateQuery(&desc, query.put()), S_OK);
        return query;
    }

    // Work for the GPU between two timestamps: clears of a 16-megabyte target.
    void someWork() {
        for (float value : {0.25f, 0.5f, 0.75f}) {
            const float colour[4] = {value, value, value, 1.0f};
            gpu.context->ClearRenderTargetView(targetView.get(), colour);
        }
    }

    // Polls as a frame loop would, for up to ten seconds; a poll without DONOTFLUSH flushes, so
    // the result comes without any other call.
    template <class T> T resultOf(ID3D11Query* query) {
        // Starts at zero, so a query that never becomes ready yields zeros along with the failed
        // expectation below.
        T value{};
        HRESULT result = S_FALSE;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // S_FALSE means the result is not there yet. Any other code ends the loop, so an error is
        // reported at once and does not use up the ten seconds.
        while (result == S_FALSE && std::chrono::steady_clock::now() < deadline) {
            result = gpu.context->GetData(query, &value, sizeof(value), 0);
            std::this_thread::yield();
        }
        EXPECT_EQ(result, S_OK);
        return value;
    }

    GpuDevice gpu;
    ComPtr<ID3D11Texture2D> target;
    ComPtr<ID3D11RenderTargetView> targetView;
};

TEST_F(QueryTest, TimestampsIncreaseAcrossWorkAndTheDisjointQueryGivesTheirFrequency) {
    auto disjoint = createQuery(D3D11_QUERY_TIMESTAMP_DISJOINT);
    std::array<ComPtr<ID3D11Query>, 3> stamps = {createQuery(D3D11_QUERY_TIMESTAMP),
                                                 createQuery(D3D11_QUERY_TIMESTAMP),
                                                 createQuery(D3D11_QUERY_TIMESTAMP)};
    ASSERT_TRUE(disjoint && stamps[0] && stamps[1] && stamps[2]);
    EXPECT_EQ(disjoint->GetDataSize(), sizeof(D3D11_QUERY_DATA_TIMESTAMP_DISJOINT));
    EXPECT_EQ(stamps[0]->GetDataSize(), sizeof(UINT64));

    // Only the disjoint query has a Begin; a timestamp marks a single moment and is issued by End
    // alone. The disjoint pair encloses all three stamps, so its frequency and its flag apply to
    // them.
    gpu.context->Begin(disjoint.get());
    for (auto& stamp : stamps) {
        // The stamp comes before the work, so one round of clears separates each stamp from the
        // next.
        gpu.context->End(stamp.get());
        someWork();
    }
    gpu.context->End(disjoint.get());

    const auto clock = resultOf<D3D11_QUERY_DATA_TIMESTAMP_DISJOINT>(disjoint.get());
    // A frequency of 1,000,000,000 ticks per second means the stamps count nanoseconds.
    EXPECT_EQ(clock.Frequency, 1'000'000'000u);
    EXPECT_FALSE(clock.Disjoint);
    const UINT64 first = resultOf<UINT64>(stamps[0].get());
    const UINT64 second = resultOf<UINT64>(stamps[1].get());
    const UINT64 third = resultOf<UINT64>(stamps[2].get());
    EXPECT_GT(first, 0u);
    EXPECT_GT(second, first);
    EXPECT_GT(third, second);
}

TEST_F(QueryTest, AQueryIsReadyOnceTheGpuHasPassedItsEndAndCanBeIssuedAgain) {
    auto stamp = createQuery(D3D11_QUERY_TIMESTAMP);
    ASSERT_TRUE(stamp);
    UINT64 earlier = 0;
    // The second round issues the same query object again. Its time must exceed the first, so a
    // stale result from round one would fail.
    for (int round = 0; round < 2; ++round) {
        gpu.context->End(stamp.get());
        // With DONOTFLUSH the poll does not push pending commands to the GPU. It is made once and
        // must succeed, so the wait has to come first.
        Platform::Gpu::waitForGpu(gpu.context.get());
        UINT64 time = 0;
        EXPECT_EQ(
            gpu.context->GetData(stamp.get(), &time, sizeof(time), D3D11_ASYNC_GETDATA_DONOTFLUSH),
            S_OK);
        EXPECT_GT(time, earlier);
        earlier = time;
        someWork();
    }
    // Polling without room for the result only says whether it is there.
    EXPECT_EQ(gpu.context->GetData(stamp.get(), nullptr, 0, 0), S_OK);
}

// Each refusal has its code and a reason naming what was wrong.
TEST_F(QueryTest, MisusedQueriesAreRefused) {
    // Checks the code and the reason apart, so a refusal with the right code but for another cause
    // still fails.
    const auto refused = [](HRESULT result, HRESULT code, const char* reason) {
        EXPECT_EQ(result, code) << reason;
        EXPECT_TRUE(failedBecause(result, reason));
    };
    for (D3D11_QUERY kind : {D3D11_QUERY_EVENT, D3D11_QUERY_OCCLUSION}) {
        const D3D11_QUERY_DESC desc{kind, 0};
        ComPtr<ID3D11Query> query;
        refused(gpu.device->CreateQuery(&desc, query.put()), E_INVALIDARG, "only timestamps");
        EXPECT_FALSE(query);
    }
    const D3D11_QUERY_DESC flagged{D3D11_QUERY_TIMESTAMP, 1};
    ComPtr<ID3D11Query> query;
    refused(gpu.device->CreateQuery(&flagged, query.put()), E_INVALIDARG, "MiscFlags 1");
    refused(gpu.device->CreateQuery(nullptr, query.put()), E_INVALIDARG, "description is null");

    auto stamp = createQuery(D3D11_QUERY_TIMESTAMP);
    UINT64 time = 0;
    // The query exists but no End was issued, so there is no result to wait for: this is an error,
    // not S_FALSE.
    refused(gpu.context->GetData(stamp.get(), &time, sizeof(time), 0), DXGI_ERROR_INVALID_CALL,
            "has not ended");
    // Issued first, so that the two calls below are refused for their sizes and not for the
    // missing End. A timestamp takes 8 bytes, and a null pointer goes only with size 0.
    gpu.context->End(stamp.get());
    refused(gpu.context->GetData(stamp.get(), &time, 4, 0), E_INVALIDARG, "DataSize 4 (must be 8)");
    refused(gpu.context->GetData(stamp.get(), nullptr, 8, 0), E_INVALIDARG,
            "DataSize 8 (must be 0)");
}

} // namespace
} // namespace Vantor::Testing
