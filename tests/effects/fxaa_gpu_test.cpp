// The antialiasing filter on the real driver: images in, pixels read back.

#include "effect_gpu_fixture.h"

#include "effects/fxaa.h"
#include "effects/post_processing_chain.h"
#include "graphics/settings.h"

#include <cstdlib>
#include <set>

namespace Vantor::Testing {
namespace {

constexpr uint32_t size = EffectGpuTest::size;
using Colour = EffectGpuTest::Colour;

// White above the main diagonal, black on and below it: a 45 degree staircase.
Colour diagonalEdge(uint32_t x, uint32_t y) {
    return grey(x > y ? 1.0f : 0.0f);
}

// A bright band over a dark one whose boundary drops a row every 24 pixels: long, shallow steps.
Colour longSteps(uint32_t x, uint32_t y) {
    return grey(y >= 30 + x / 24 ? 0.9f : 0.2f);
}

class FXAATest : public EffectGpuTest {
protected:
    // A view target holding pixel(x, y).
    RenderTexture viewTarget(const Pixel& pixel, uint32_t width = size, uint32_t height = size) {
        return EffectGpuTest::viewTarget(image(width, height, pixel).get(), width, height);
    }

    // The filter's output for an image holding pixel(x, y), read back.
    std::vector<Colour> filtered(const Pixel& pixel) {
        RenderTexture target = viewTarget(pixel);
        RenderTexture output = outputTarget();
        FXAA fxaa(device(), size, size, fullScreenQuad());
        fxaa.render(context(), target.shaderResourceView.get(), output);
        return read(output);
    }

    FXAAConstants uploaded(const FXAA& fxaa) {
        return readConstants<FXAAConstants>(fxaa.constants.buffer.get());
    }
};

void expectFields(const FXAAConstants& constants, float subpix, float threshold,
                  float thresholdMin) {
    EXPECT_EQ(constants.qualitySubpix, subpix);
    EXPECT_EQ(constants.qualityEdgeThreshold, threshold);
    EXPECT_EQ(constants.qualityEdgeThresholdMin, thresholdMin);
}

TEST_F(FXAATest, PresetThreeReachesTheBufferAndAnUnknownPresetLeavesTheFields) {
    FXAA fxaa(device(), size, size, fullScreenQuad());
    EXPECT_EQ(fxaa.qualityPreset, 3u);
    RenderTexture target = viewTarget([](uint32_t, uint32_t) { return grey(0.5f); });
    RenderTexture output = outputTarget();
    fxaa.render(context(), target.shaderResourceView.get(), output);
    const FXAAConstants onDevice = uploaded(fxaa);
    expectFields(onDevice, 1.0f, 0.063f, 0.0312f);
    EXPECT_EQ(onDevice.zero, 0.0f);

    struct Case {
        uint32_t preset;
        float subpix, threshold, thresholdMin;
    };
    for (const Case& c : {Case{0, 0.50f, 0.250f, 0.0833f}, Case{1, 0.75f, 0.166f, 0.0833f},
                          Case{2, 0.75f, 0.125f, 0.0625f}, Case{4, 0.75f, 0.125f, 0.0625f},
                          Case{3, 1.00f, 0.063f, 0.0312f}, Case{~0u, 1.00f, 0.063f, 0.0312f}}) {
        SCOPED_TRACE("preset " + std::to_string(c.preset));
        fxaa.qualityPreset = c.preset;
        fxaa.applyQualityPreset();
        expectFields(fxaa.constants.data, c.subpix, c.threshold, c.thresholdMin);
        EXPECT_EQ(fxaa.constants.data.zero, 0.0f);
    }
}

TEST_F(FXAATest, StaircaseGetsIntermediateValuesWhileFlatAreasKeepTheirColour) {
    const std::vector<Colour> pixels = filtered(diagonalEdge);

    uint32_t smoothed = 0;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const Colour& pixel = pixels[y * size + x];
            const int distance = std::abs(int(x) - int(y));
            if (distance >= 3) {
                ASSERT_EQ(pixel, diagonalEdge(x, y)) << "flat at " << x << ", " << y;
            } else {
                ASSERT_GE(pixel[0], 0.0f);
                ASSERT_LE(pixel[0], 1.0f);
                ASSERT_TRUE(pixel[0] == pixel[1] && pixel[1] == pixel[2]) << "stays grey";
            }
            if (distance <= 1 && pixel[0] > 0.0f && pixel[0] < 1.0f)
                ++smoothed;
        }
    // Both pixels of every step, the dark one on the diagonal and the light one beside it, away
    // from the two corners.
    EXPECT_GE(smoothed, 2 * (size - 8)) << "the staircase is blended along its length";
}

TEST_F(FXAATest, LongStepsAreRampedOverTheirWholeLength) {
    const std::vector<Colour> pixels = filtered(longSteps);

    // Row 30 is bright over the first step (x < 24) and dark over the next: FXAA turns it into
    // one ramp down from the first step's start to the second's end.
    std::set<float> levels;
    for (uint32_t x = 1; x < 48; ++x) {
        const float value = pixels[30 * size + x][0];
        ASSERT_LE(value, pixels[30 * size + x - 1][0]) << "the ramp falls at " << x;
        levels.insert(value);
    }
    EXPECT_GE(levels.size(), 12u) << "a ramp of many levels, not a step";
    // A dozen pixels from the step the pixels are still blended: the search along the edge
    // reached both ends of each step.
    EXPECT_LT(pixels[30 * size + 12][0], 0.85f);
    EXPECT_GT(pixels[30 * size + 36][0], 0.22f);
}

TEST_F(FXAATest, FilterWritesEveryPixelOfATargetOfTheResizedSize) {
    FXAA fxaa(device(), size, size, fullScreenQuad());
    fxaa.resize(48, 32);
    EXPECT_EQ(fxaa.lumaTarget.width, 48u);
    EXPECT_EQ(fxaa.lumaTarget.height, 32u);
    EXPECT_EQ(fxaa.viewport.Width, 48.0f);
    EXPECT_EQ(fxaa.viewport.Height, 32.0f);

    // Blocks of flat colour with a transparent alpha the filter never reads: every pixel written
    // comes out opaque, with its colour taken through the luma target. The output starts as a
    // copy of the input, so a pixel left unwritten stays transparent.
    const auto blocks = [](uint32_t x, uint32_t y) -> Colour {
        return {(x / 8) % 2 ? 0.75f : 0.25f, 0.5f, (y / 8) % 2 ? 0.125f : 1.0f, 0.0f};
    };
    RenderTexture target = viewTarget(blocks, 48, 32);
    RenderTexture output = viewTarget(blocks, 48, 32);
    fxaa.render(context(), target.shaderResourceView.get(), output);
    const std::vector<Colour> pixels = read(output);
    ASSERT_EQ(pixels.size(), 48u * 32u);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 48; ++x) {
            const Colour& pixel = pixels[y * 48 + x];
            ASSERT_EQ(pixel[3], 1.0f) << "not written at " << x << ", " << y;
            // Away from the block borders the colour is exactly what it was.
            if (x % 8 > 1 && x % 8 < 6 && y % 8 > 1 && y % 8 < 6) {
                const Colour before = blocks(x, y);
                ASSERT_EQ(pixel[0], before[0]);
                ASSERT_EQ(pixel[1], before[1]);
                ASSERT_EQ(pixel[2], before[2]);
            }
        }
}

TEST_F(FXAATest, ChainWithAntialiasingOnRunsItAfterToneMapping) {
    Settings settings;
    settings.enableAntialiasing = false;
    EXPECT_EQ(PostProcessingChain(device(), settings, fullScreenQuad()).antialiasing, nullptr);

    PostProcessingChain chain(device(), Settings{}, fullScreenQuad());
    ASSERT_NE(chain.antialiasing, nullptr);
    ASSERT_NE(chain.toneMapping, nullptr);
    EXPECT_EQ(chain.antialiasing->lumaTarget.width, size);
    RenderTexture target =
        viewTarget([](uint32_t x, uint32_t y) { return grey(x > y ? 4.0f : 0.25f); });
    const RenderTexture& written = chain.render(context(), target);
    // Tone mapping wrote the chain's first target, FXAA the second.
    EXPECT_EQ(&written, &chain.effectTargets[1]);

    // The luma target holds the tone-mapped image's perceptual luminance (as a half float), and
    // the staircase in the image was smoothed.
    const std::vector<Colour> toneMapped = read(chain.effectTargets[0]);
    const std::vector<Colour> luma = read(chain.antialiasing->lumaTarget);
    const std::vector<Colour> result = read(written);
    for (size_t i = 0; i < luma.size(); ++i) {
        const Colour& c = toneMapped[i];
        const float expected = std::sqrt(0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]);
        ASSERT_NEAR(luma[i][0], expected, 1e-3f) << "pixel " << i;
        ASSERT_EQ(result[i][3], 1.0f);
    }
    const uint32_t middle = (size / 2) * size + size / 2;
    EXPECT_GT(result[middle][0], toneMapped[middle][0]) << "on the dark side of the step";
    EXPECT_LT(result[middle][0], toneMapped[middle + 1][0]);

    chain.resize(48, 32);
    EXPECT_EQ(chain.antialiasing->lumaTarget.width, 48u);
    EXPECT_EQ(chain.antialiasing->lumaTarget.height, 32u);
}

} // namespace
} // namespace Vantor::Testing
