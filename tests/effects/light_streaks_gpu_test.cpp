// Light streaks on the real driver: a source image blurred towards the light and added onto a
// destination that holds a pattern, pixels read back.

#include "effect_gpu_fixture.h"

#include "effects/light_streaks.h"
#include "graphics/pass_profiler.h"

#include <cmath>
#include <limits>
#include <string>

namespace Vantor::Testing {
namespace {

// Measures what the LightStreaks effect adds to a known destination, how large its intermediate
// target is and what the profiler records for it. The pixel tests build a source from a function
// of x and y, render it through streaksOnto and compare the result with pattern, which is both the
// destination's content and the expected base value. The first test looks at the shape of the
// streaks, the second at their strength. Where one effect serves several sizes, the resolution
// flag is set first, then comes resize, then the constants, then render.
constexpr uint32_t size = EffectGpuTest::size;
using Colour = EffectGpuTest::Colour;

struct Point {
    uint32_t x, y;
};

// Distinct values in every channel, alpha included, so that any change shows.
Colour pattern(uint32_t x, uint32_t y) {
    // Steps of 1/64 are exact in half-float, so an untouched pixel reads back equal and the tests
    // can compare without a tolerance.
    return {float(x) / 64.0f, float(y) / 64.0f, 0.5f, 0.75f};
}

class LightStreaksTest : public EffectGpuTest {
protected:
    // A destination of `width` x `height` holding the pattern.
    RenderTexture destination(uint32_t width = size, uint32_t height = size) {
        // The size goes in twice, once for the image and once for the target, and the two have to
        // agree.
        return viewTarget(image(width, height, pattern).get(), width, height);
    }

    // The light position is in texture units: {0.5, 0.5} is the middle of the image, and values
    // outside 0 to 1 lie off screen.
    std::vector<Colour> streaksOnto(LightStreaks& streaks, ID3D11ShaderResourceView* source,
                                    const RenderTexture& target, float2 lightPosition) {
        streaks.render(context(), source, target.renderTargetView.get(), lightPosition);
        return read(target);
    }
};

// What the streaks added to the pixel at `point` (red channel).
float addedAt(const std::vector<Colour>& pixels, Point point) {
    // Uses `size` as the row length, so it fits the 64 x 64 destinations but not those of another
    // width. Pixel {40, 32} is element 32 * 64 + 40 = 2088, with a base value of 40 / 64 = 0.625.
    return pixels[point.y * size + point.x][0] - pattern(point.x, point.y)[0];
}

// A pixel gathers light along the way from itself to the light, so a bright spot lights the pixels
// that lie behind it as seen from the light.
TEST_F(LightStreaksTest, BrightPixelsStreakOutwardFromTheLightAndFadeWithDistance) {
    struct Case {
        const char* name;
        float2 light;
        // The centre of a 4 x 4 block of bright pixels.
        Point spot;
        // On the ray from the light through the spot, beyond the spot, in order of distance.
        std::vector<Point> streak;
        // Pixels whose way to the light crosses no bright pixel.
        std::vector<Point> dark;
    };
    // With the light at {0.25, 0.5}, which is pixel {16, 32}, and the spot at {32, 32}, the streak
    // runs right through 40, 48 and 60. Pixel {24, 32} stays dark because its way to the light
    // leads left, away from the spot. With the light at x = 1.9 the directions turn round: the
    // streak runs left and {56, 32} is dark.
    const std::vector<Case> cases{
        {"spot at the light", {0.5f, 0.5f}, {32, 32}, {{40, 32}, {48, 32}, {60, 32}}, {}},
        {"spot at the light, diagonal", {0.5f, 0.5f}, {32, 32}, {{24, 24}, {14, 14}, {3, 3}}, {}},
        {"spot beside the light",
         {0.25f, 0.5f},
         {32, 32},
         {{40, 32}, {48, 32}, {60, 32}},
         // Behind the light, between the light and the spot, above and below the spot.
         {{4, 32}, {24, 32}, {32, 4}, {56, 8}, {32, 60}}},
        // Samples past the right edge read the border column, never the far side of the image.
        {"light off screen",
         {1.9f, 0.5f},
         {48, 32},
         {{40, 32}, {24, 32}, {8, 32}},
         {{56, 32}, {8, 8}, {60, 60}}},
    };

    LightStreaks streaks(device(), size, size, fullScreenQuad());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto spot = [&](uint32_t x, uint32_t y) {
            // Adding 2 to the pixel instead of subtracting it from the centre keeps the unsigned
            // arithmetic from wrapping for a centre near the edge. For a centre of 32 the lit
            // coordinates are 30 to 33.
            const bool lit =
                x + 2 >= c.spot.x && x < c.spot.x + 2 && y + 2 >= c.spot.y && y < c.spot.y + 2;
            return grey(lit ? 4.0f : 0.0f);
        };
        // A new destination for each case, since the streaks of the case before would otherwise
        // still be in it.
        RenderTexture target = destination();
        const std::vector<Colour> pixels =
            streaksOnto(streaks, image(size, size, spot).get(), target, c.light);

        // The position is an argument of render, so the buffer is read back to show that it
        // reached the device, unclamped even for the light at 1.9.
        const LightStreaksConstants onDevice =
            readConstants<LightStreaksConstants>(streaks.constants.buffer.get());
        EXPECT_EQ(onDevice.lightPosition.x, c.light.x);
        EXPECT_EQ(onDevice.lightPosition.y, c.light.y);

        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x) {
                const Colour& after = pixels[y * size + x];
                const Colour before = pattern(x, y);
                for (int channel = 0; channel < 3; ++channel)
                    ASSERT_GE(after[channel], before[channel]) << "darkened at " << x << ", " << y;
                ASSERT_EQ(after[3], before[3]) << "alpha changed at " << x << ", " << y;
            }
        // Infinity lets the first point pass with any finite gain above 0. After that each point
        // has to gain less than the one before, which is why a case must list its points outwards.
        float nearer = std::numeric_limits<float>::infinity();
        for (const Point& point : c.streak) {
            const float added = addedAt(pixels, point);
            EXPECT_GT(added, 0.0f) << "no streak at " << point.x << ", " << point.y;
            EXPECT_LT(added, nearer) << "no fade at " << point.x << ", " << point.y;
            nearer = added;
        }
        // All four channels are compared exactly, so a dark point must gain nothing at all, not
        // merely little.
        for (const Point& point : c.dark)
            EXPECT_EQ(pixels[point.y * size + point.x], pattern(point.x, point.y))
                << "lit at " << point.x << ", " << point.y;
    }
}

// A uniform source makes every sample the same: each destination pixel gains the source value
// times exposure times (1 + weight * (1 + decay + ... + decay^(sampleCount - 1))), wherever the
// light is. Every pixel is checked, so a pass that misses part of the destination shows.
TEST_F(LightStreaksTest, UniformSourceAddsTheSumOfTheSampleWeightsToEveryPixel) {
    constexpr float value = 0.5f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // The pixel itself counts 1 and sample i adds weight * decay^i. With a sample count of 0 or
    // below the loop does not run and the sum stays 1.
    const auto sumOf = [&](const LightStreaksConstants& k) {
        float weights = 1.0f, illumination = 1.0f;
        for (int32_t i = 0; i < k.sampleCount; ++i, illumination *= k.decay)
            weights += k.weight * illumination;
        return value * k.exposure * weights;
    };
    // Starts from the default constants, so a case states just what differs from them.
    const auto with = [](auto change) {
        LightStreaksConstants constants;
        change(constants);
        return constants;
    };
    struct Case {
        const char* name;
        uint32_t width, height;
        bool halfResolution;
        LightStreaksConstants constants;
        float added;
    };
    const LightStreaksConstants defaults;
    // Without decay the sum can be done by hand: 1 + 10 * 0.5 = 6, times exposure 0.1 and source
    // value 0.5, is the 0.3 given in the case. The light is off screen in both directions, which
    // must not matter for a uniform source.
    const LightStreaksConstants short10 = with([](LightStreaksConstants& k) {
        k.decay = 1.0f;
        k.weight = 0.5f;
        k.sampleCount = 10;
        k.exposure = 0.1f;
        k.lightPosition = {1.5f, -0.25f};
    });
    const auto exposure = [&](float e) {
        return with([e](LightStreaksConstants& k) { k.exposure = e; });
    };
    const auto samples = [&](int32_t n) {
        return with([n](LightStreaksConstants& k) { k.sampleCount = n; });
    };
    // Exposures of 0, below 0 and NaN must add nothing, while an infinite one must add 65504, the
    // largest finite half-float, instead of infinity. Sample counts of 0 and -5 leave the pixel's
    // own share, 0.5 * 0.15 = 0.075.
    const std::vector<Case> cases{
        {"defaults", size, size, true, defaults, sumOf(defaults)},
        {"odd size, off-screen light", 63, 33, true, short10, 0.3f},
        {"full resolution", 48, 32, false, defaults, sumOf(defaults)},
        {"one pixel", 1, 1, true, defaults, sumOf(defaults)},
        {"no samples but the pixel", 40, 24, true, samples(0), value * 0.15f},
        {"negative sample count", 40, 24, true, samples(-5), value * 0.15f},
        {"exposure 0", size, size, true, exposure(0.0f), 0.0f},
        {"negative exposure", size, size, true, exposure(-1.0f), 0.0f},
        {"NaN exposure", size, size, true, exposure(nan), 0.0f},
        {"infinite exposure", size, size, true, exposure(infinity), 65504.0f},
    };

    // One effect for all cases: the owner resizes it and changes its constants between renders.
    LightStreaks streaks(device(), size, size, fullScreenQuad());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before resize, which chooses the size of the streak target by this flag.
        streaks.halfResolution = c.halfResolution;
        streaks.resize(c.width, c.height);
        // Replaces the whole block, so nothing from the previous case, such as a NaN exposure,
        // carries over.
        streaks.constants.data = c.constants;
        ComPtr<ID3D11ShaderResourceView> source =
            image(c.width, c.height, [&](uint32_t, uint32_t) { return grey(value); });
        RenderTexture target = destination(c.width, c.height);
        const std::vector<Colour> pixels =
            streaksOnto(streaks, source.get(), target, c.constants.lightPosition);
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x) {
                const Colour& after = pixels[y * c.width + x];
                const Colour before = pattern(x, y);
                for (int channel = 0; channel < 3; ++channel) {
                    // The match is exact where nothing is added and within 0.2 percent otherwise,
                    // which is about 131 at 65504. A NaN in the output fails either check.
                    const float expected = before[channel] + c.added;
                    if (c.added == 0.0f)
                        ASSERT_EQ(after[channel], expected) << x << ", " << y;
                    else
                        ASSERT_NEAR(after[channel], expected, 2e-3f * expected) << x << ", " << y;
                }
                ASSERT_EQ(after[3], before[3]) << "alpha at " << x << ", " << y;
            }
    }
}

// Halving truncates, so 63 x 33 gives 31 x 16, but it stops at 1: for 3 x 1 the height 1 / 2 = 0
// becomes 1, because a texture cannot have an empty side.
TEST_F(LightStreaksTest, StreakTargetIsHalfTheDestinationTruncatedUnlessFullResolution) {
    struct Case {
        uint32_t width, height;
        bool halfResolution;
        uint32_t streakWidth, streakHeight;
    };
    LightStreaks streaks(device(), size, size, fullScreenQuad());
    EXPECT_TRUE(streaks.halfResolution);
    // The constructor has already sized the target, before the first call to resize.
    EXPECT_EQ(streaks.streakTarget.width, size / 2);
    for (const Case& c :
         {Case{64, 64, true, 32, 32}, Case{63, 33, true, 31, 16}, Case{800, 601, true, 400, 300},
          Case{3, 1, true, 1, 1}, Case{1, 1, true, 1, 1}, Case{63, 33, false, 63, 33}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) +
                     (c.halfResolution ? " half" : " full"));
        streaks.halfResolution = c.halfResolution;
        streaks.resize(c.width, c.height);
        EXPECT_NE(streaks.streakTarget.renderTargetView, nullptr);
        EXPECT_NE(streaks.streakTarget.shaderResourceView, nullptr);
        EXPECT_EQ(streaks.streakTarget.width, c.streakWidth);
        EXPECT_EQ(streaks.streakTarget.height, c.streakHeight);
        // This viewport follows the streak target, so at full resolution it is 63 x 33 despite its
        // name. The other one follows the destination.
        EXPECT_EQ(streaks.halfViewport.Width, float(c.streakWidth));
        EXPECT_EQ(streaks.halfViewport.Height, float(c.streakHeight));
        EXPECT_EQ(streaks.fullViewport.Width, float(c.width));
        EXPECT_EQ(streaks.fullViewport.Height, float(c.height));
    }
}

TEST_F(LightStreaksTest, BothPassesAreTimedTogetherAsLightStreaks) {
    LightStreaks streaks(device(), size, size, fullScreenQuad());
    ComPtr<ID3D11ShaderResourceView> source =
        image(size, size, [](uint32_t, uint32_t) { return grey(1.0f); });
    RenderTexture target = destination();
    // The times are read straight after endFrame, with no further frames in between, and the test
    // relies on the synchronous mode for that.
    PassProfiler profiler(device().device.get(), context().immediateContext.get(),
                          ProfilingMode::Synchronous);
    context().profiler = &profiler;
    profiler.beginFrame();
    streaks.render(context(), source.get(), target.renderTargetView.get(), {0.5f, 0.5f});
    profiler.endFrame();
    // The context holds a plain pointer to a local object. It is cleared before the checks because
    // a failing ASSERT returns at once and would leave the pointer dangling.
    context().profiler = nullptr;

    const std::vector<PassTime>& passes = profiler.latestFrame().passes();
    // The effect's two passes must share one entry. The count is asserted first because passes[0]
    // needs an element to exist.
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].name, "light streaks");
    EXPECT_GT(passes[0].milliseconds, 0.0);
}

} // namespace
} // namespace Vantor::Testing
