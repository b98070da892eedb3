// Bloom on the real driver: small images with bright blocks, the glow added onto a destination
// that holds a pattern, pixels read back.

#include "effect_gpu_fixture.h"

#include "effects/bloom.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Vantor::Testing {
namespace {

constexpr uint32_t size = EffectGpuTest::size;
using Colour = EffectGpuTest::Colour;

// The bright block covers the pixels [first, first + 8) in both directions, the middle of the
// image: 2 x 2 texels of the quarter-size blur targets, so its glow is symmetric up to the borders
// about the line between pixels 31 and 32.
constexpr uint32_t first = 28;
constexpr uint32_t blockSide = 8;
constexpr float centreLine = 32.0f;

class BloomTest : public EffectGpuTest {
protected:
    RenderTexture destination() { return viewTarget(image(size, size, distinctPattern).get()); }

    // The image: `background` everywhere, `block` in the bright block.
    ComPtr<ID3D11ShaderResourceView> blockImage(float block, float background = 0.0f) {
        return image(size, size, [=](uint32_t x, uint32_t y) {
            const bool inside =
                x >= first && x < first + blockSide && y >= first && y < first + blockSide;
            return grey(inside ? block : background);
        });
    }
};

// What the bloom added to each pixel (red channel), after checking that it only added colour.
std::vector<float> addedLight(const std::vector<Colour>& pixels) {
    std::vector<float> added(pixels.size());
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const Colour& after = pixels[y * size + x];
            const Colour before = distinctPattern(x, y);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_GE(after[channel], before[channel]) << "darkened at " << x << ", " << y;
            EXPECT_EQ(after[3], before[3]) << "alpha changed at " << x << ", " << y;
            added[y * size + x] = after[0] - before[0];
        }
    return added;
}

TEST_F(BloomTest, BrightBlockGlowsIntoASymmetricHaloAndDimBlocksDoNot) {
    struct Case {
        const char* name;
        float block;
        float background;
        bool halo;
    };
    const Case cases[] = {
        {"far above white, glows as white does", 1000.0f, 0.0f, true},
        {"below the threshold", 0.9f, 0.5f, false},
        {"white", 1.0f, 0.0f, true},
    };
    Bloom bloom(device(), size, size, fullScreenQuad());
    std::vector<float> whiteHalo;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ComPtr<ID3D11ShaderResourceView> source = blockImage(c.block, c.background);
        RenderTexture target = destination();
        ASSERT_TRUE(bloom.render(context(), source.get(), target.renderTargetView.get()));
        const std::vector<Colour> pixels = read(target);
        if (!c.halo) {
            for (uint32_t i = 0; i < pixels.size(); ++i)
                ASSERT_EQ(pixels[i], distinctPattern(i % size, i / size))
                    << "changed at pixel " << i;
            continue;
        }
        const std::vector<float> added = addedLight(pixels);
        const auto at = [&](float x, float y) { return added[uint32_t(y) * size + uint32_t(x)]; };
        // Mirror images through the block's centre lines and its diagonal glow alike.
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x) {
                const float here = at(float(x), float(y));
                // The half-float destination rounds the sum to 1.2e-4 near the pattern's 0.25.
                const float tolerance = 2e-3f * here + 2.5e-4f;
                const float mirroredX = 2.0f * centreLine - 1.0f - float(x);
                const float mirroredY = 2.0f * centreLine - 1.0f - float(y);
                if (mirroredX >= 0.0f && mirroredX < float(size)) {
                    ASSERT_NEAR(here, at(mirroredX, float(y)), tolerance) << x << ", " << y;
                }
                if (mirroredY >= 0.0f && mirroredY < float(size)) {
                    ASSERT_NEAR(here, at(float(x), mirroredY), tolerance) << x << ", " << y;
                }
                ASSERT_NEAR(here, at(float(y), float(x)), tolerance) << x << ", " << y;
            }
        // The halo reaches well beyond the block and fades with the distance from it.
        float nearer = at(centreLine, centreLine);
        EXPECT_GT(nearer, 0.05f);
        for (float offset : {4.0f, 8.0f, 12.0f, 16.0f}) {
            const float further = at(centreLine + offset, centreLine);
            EXPECT_GT(further, 0.0f) << offset << " pixels away";
            EXPECT_LT(further, nearer) << offset << " pixels away";
            nearer = further;
        }
        if (whiteHalo.empty())
            whiteHalo = added;
        else
            for (uint32_t i = 0; i < added.size(); ++i)
                ASSERT_NEAR(added[i], whiteHalo[i], 1e-3f) << "at pixel " << i;
    }
}

// The chain adds the glow onto the image it reads: source and destination are one texture.
TEST_F(BloomTest, GlowAddsOntoTheImageItReads) {
    Bloom bloom(device(), size, size, fullScreenQuad());
    RenderTexture target = viewTarget(blockImage(1.0f).get());
    ASSERT_TRUE(
        bloom.render(context(), target.shaderResourceView.get(), target.renderTargetView.get()));
    const std::vector<Colour> pixels = read(target);
    EXPECT_GT(pixels[first * size + first][0], 1.0f) << "the block keeps its light and gains";
    EXPECT_GT(pixels[uint32_t(centreLine) * size + uint32_t(centreLine) + 8][0], 0.0f);
    EXPECT_EQ(pixels[0][3], 1.0f) << "alpha kept";
}

TEST_F(BloomTest, TargetsAreAQuarterThroughAHalfTruncatedAndNeverEmpty) {
    struct Case {
        uint32_t width, height;
        uint32_t reducedWidth, reducedHeight;
        uint32_t halfWidth, halfHeight;
        float halfViewportWidth, halfViewportHeight;
    };
    const Case cases[] = {
        {1921, 1081, 480, 270, 960, 540, 960.5f, 540.5f},
        {1920, 1080, 480, 270, 960, 540, 960.0f, 540.0f},
        {64, 64, 16, 16, 32, 32, 32.0f, 32.0f},
        {7, 5, 1, 1, 3, 2, 3.5f, 2.5f},
        {1, 1, 1, 1, 1, 1, 0.5f, 0.5f},
    };
    Bloom bloom(device(), size, size, fullScreenQuad());
    EXPECT_EQ(bloom.blurIterations, 4u);
    EXPECT_EQ(bloom.downsampleMode, Bloom::DownsampleMode::Quarter);
    EXPECT_EQ(bloom.brightThreshold, 0.95f);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        bloom.resize(c.width, c.height);
        for (const RenderTexture& target : bloom.blurTargets) {
            EXPECT_TRUE(target.renderTargetView && target.shaderResourceView);
            EXPECT_EQ(target.width, c.reducedWidth);
            EXPECT_EQ(target.height, c.reducedHeight);
        }
        EXPECT_EQ(bloom.halfTarget.width, c.halfWidth);
        EXPECT_EQ(bloom.halfTarget.height, c.halfHeight);
        EXPECT_EQ(bloom.halfViewport.Width, c.halfViewportWidth);
        EXPECT_EQ(bloom.halfViewport.Height, c.halfViewportHeight);
        EXPECT_EQ(bloom.reducedViewport.Width, float(c.reducedWidth));
        EXPECT_EQ(bloom.reducedViewport.Height, float(c.reducedHeight));
        EXPECT_EQ(bloom.fullViewport.Width, float(c.width));
        EXPECT_EQ(bloom.fullViewport.Height, float(c.height));
    }
}

// A size beyond what a texture can have: the targets fail with the render-texture line, the
// bloom draws nothing and leaves the destination alone, and a later resize brings it back.
TEST_F(BloomTest, TargetsThatCannotBeCreatedLeaveTheImageAsItWas) {
    Bloom bloom(device(), size, size, fullScreenQuad());
    bloom.resize(70000, size);
    expectedErrors = application.loggedErrors();
    EXPECT_NE(std::find(expectedErrors.begin(), expectedErrors.end(),
                        "Failed to create render texture buffer."),
              expectedErrors.end());
    RenderTexture target = viewTarget(blockImage(1.0f).get());
    const std::vector<Colour> before = read(target);
    EXPECT_FALSE(
        bloom.render(context(), target.shaderResourceView.get(), target.renderTargetView.get()));
    EXPECT_EQ(read(target), before);

    bloom.resize(size, size);
    EXPECT_TRUE(
        bloom.render(context(), target.shaderResourceView.get(), target.renderTargetView.get()));
    EXPECT_NE(read(target), before);
    EXPECT_EQ(application.loggedErrors(), expectedErrors) << "nothing more is logged";
}

} // namespace
} // namespace Vantor::Testing
