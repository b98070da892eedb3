// The lens flare on the real driver: a bright spot near the centre of a small HDR image, the
// flare added onto a destination that holds a pattern, pixels and constants read back.

#include "effect_gpu_fixture.h"

#include "effects/lens_flare.h"
#include "graphics/texture_cache.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace Vantor::Testing {
namespace {

constexpr uint32_t size = EffectGpuTest::size;
using Colour = EffectGpuTest::Colour;

// A 4 x 4 spot at [20, 24) in both directions, up and left of the centre; mirrored through the
// centre it lies at [40, 44).
constexpr uint32_t spotFirst = 20;
constexpr uint32_t mirroredCentre = 42;

class LensFlareTest : public EffectGpuTest {
protected:
    RenderTexture destination() { return viewTarget(image(size, size, distinctPattern).get()); }

    ComPtr<ID3D11ShaderResourceView> spotImage(float spot, float background = 0.0f) {
        return image(size, size, [=](uint32_t x, uint32_t y) {
            const bool inside =
                x >= spotFirst && x < spotFirst + 4 && y >= spotFirst && y < spotFirst + 4;
            return grey(inside ? spot : background);
        });
    }

    ComPtr<ID3D11ShaderResourceView> uniformTexture(float value) {
        return image(4, 4, [=](uint32_t, uint32_t) { return grey(value); });
    }

    // The flare of `source` added onto a fresh destination, read back.
    std::vector<Colour> flare(LensFlare& lensFlare, ID3D11ShaderResourceView* source) {
        RenderTexture target = destination();
        EXPECT_TRUE(lensFlare.render(context(), source, target.renderTargetView.get()));
        return read(target);
    }
};

// What the flare added to each pixel (red channel), after checking that it only added colour.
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

TEST_F(LensFlareTest, BrightPassParametersAreClampedAsTheShadersSeeThem) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        float given;
        float stored;
    };
    const Case scales[] = {{0.5f, 0.5f},     {2.0f, 1.0f},     {1.0f, 1.0f},
                           {0.001f, 0.001f}, {0.0f, 0.001f},   {-1.0f, 0.001f},
                           {nan, 0.001f},    {infinity, 1.0f}, {-infinity, 0.001f}};
    // The bias is minus the threshold clamped to [0, 50].
    const Case thresholds[] = {{3.5f, -3.5f}, {80.0f, -50.0f}, {50.0f, -50.0f},   {0.0f, 0.0f},
                               {-1.0f, 0.0f}, {nan, 0.0f},     {infinity, -50.0f}};
    LensFlare lensFlare(device(), size, size, fullScreenQuad());
    EXPECT_EQ(lensFlare.constants.data.brightPassScale, 0.01f);
    EXPECT_EQ(lensFlare.constants.data.brightPassBias, -25.0f);
    const ComPtr<ID3D11ShaderResourceView> source = spotImage(100.0f);
    for (const Case& c : scales) {
        SCOPED_TRACE("scale " + std::to_string(c.given));
        lensFlare.setBrightPassScale(c.given);
        flare(lensFlare, source.get());
        const LensFlareConstants onDevice =
            readConstants<LensFlareConstants>(lensFlare.constants.buffer.get());
        EXPECT_EQ(onDevice.brightPassScale, c.stored);
        EXPECT_EQ(onDevice.brightPassBias, -25.0f);
    }
    for (const Case& c : thresholds) {
        SCOPED_TRACE("threshold " + std::to_string(c.given));
        lensFlare.setBrightPassThreshold(c.given);
        flare(lensFlare, source.get());
        const LensFlareConstants onDevice =
            readConstants<LensFlareConstants>(lensFlare.constants.buffer.get());
        EXPECT_EQ(onDevice.brightPassBias, c.stored);
        EXPECT_FALSE(std::isnan(onDevice.brightPassBias));
    }
    const LensFlareConstants onDevice =
        readConstants<LensFlareConstants>(lensFlare.constants.buffer.get());
    EXPECT_EQ(onDevice.ghostCount, 8);
    EXPECT_EQ(onDevice.ghostDispersal, 0.3f);
    EXPECT_EQ(onDevice.haloWidth, 0.6f);
    EXPECT_EQ(onDevice.chromaticDistortion, 2.5f);
}

TEST_F(LensFlareTest, TargetsAreAQuarterByIntegerDivisionAndNeverEmpty) {
    struct Case {
        uint32_t width, height, reducedWidth, reducedHeight;
    };
    const Case cases[] = {
        {1921, 1081, 480, 270}, {1920, 1080, 480, 270}, {64, 64, 16, 16}, {7, 3, 1, 1}};
    LensFlare lensFlare(device(), size, size, fullScreenQuad());
    EXPECT_EQ(lensFlare.downsampleMode, 2u);
    EXPECT_EQ(lensFlare.blurIterations, 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        lensFlare.resize(c.width, c.height);
        for (const RenderTexture* target : {&lensFlare.brightTarget, &lensFlare.featureTarget}) {
            EXPECT_TRUE(target->renderTargetView && target->shaderResourceView);
            EXPECT_EQ(target->width, c.reducedWidth);
            EXPECT_EQ(target->height, c.reducedHeight);
        }
        EXPECT_EQ(lensFlare.reducedViewport.Width, float(c.reducedWidth));
        EXPECT_EQ(lensFlare.reducedViewport.Height, float(c.reducedHeight));
        EXPECT_EQ(lensFlare.fullViewport.Width, float(c.width));
        EXPECT_EQ(lensFlare.fullViewport.Height, float(c.height));
        EXPECT_EQ(lensFlare.constants.data.texelSize.x, 1.0f / float(c.reducedWidth));
        EXPECT_EQ(lensFlare.constants.data.texelSize.y, 1.0f / float(c.reducedHeight));
    }
}

// Without lens textures the flare still renders: the spot's ghosts appear beyond the centre,
// and light below the threshold adds nothing at all.
TEST_F(LensFlareTest, SpotThrowsAGhostThroughTheCentreWithoutLensTextures) {
    LensFlare lensFlare(device(), size, size, fullScreenQuad());
    ASSERT_EQ(lensFlare.dirtTexture.view, nullptr);
    ASSERT_EQ(lensFlare.starTexture.view, nullptr);
    const std::vector<float> added = addedLight(flare(lensFlare, spotImage(1000.0f).get()));
    EXPECT_GT(added[mirroredCentre * size + mirroredCentre], 1e-3f);
    // The ghosts lie on the far side of the centre from the spot.
    float spotQuarter = 0.0f, farQuarter = 0.0f;
    for (uint32_t y = 0; y < size / 2; ++y)
        for (uint32_t x = 0; x < size / 2; ++x) {
            spotQuarter += added[y * size + x];
            farQuarter += added[(y + size / 2) * size + x + size / 2];
        }
    EXPECT_GT(farQuarter, 5.0f * spotQuarter);

    const ComPtr<ID3D11ShaderResourceView> dim = spotImage(20.0f, 10.0f);
    const std::vector<Colour> unlit = flare(lensFlare, dim.get());
    for (uint32_t i = 0; i < unlit.size(); ++i)
        ASSERT_EQ(unlit[i], distinctPattern(i % size, i / size)) << "changed at pixel " << i;
}

// The lens textures brighten the features by (1 + 2 dirt + star); a texture without a view is
// dropped and the flare is the one without it.
TEST_F(LensFlareTest, LensTexturesModulateTheFeaturesAndMissingOnesAreLeftOut) {
    LensFlare lensFlare(device(), size, size, fullScreenQuad());
    const ComPtr<ID3D11ShaderResourceView> source = spotImage(1000.0f);
    const std::vector<float> plain = addedLight(flare(lensFlare, source.get()));
    const ComPtr<ID3D11ShaderResourceView> dirt = uniformTexture(0.5f);
    const ComPtr<ID3D11ShaderResourceView> star = uniformTexture(0.25f);
    const TextureBinding missing =
        device().textureCache().getTexture(L"Assets/Textures/no_such_lens.dds", false);
    expectedErrors = application.loggedErrors();
    ASSERT_FALSE(expectedErrors.empty()) << "the missing file is reported by the cache";
    ASSERT_EQ(missing.view, nullptr);
    struct Case {
        const char* name;
        TextureBinding dirt, star;
        float factor;
    };
    const Case cases[] = {
        {"dirt", {dirt.get(), 1}, {}, 2.0f},
        {"star", {}, {star.get(), 2}, 1.25f},
        {"both", {dirt.get(), 1}, {star.get(), 2}, 2.25f},
        {"missing files", missing, missing, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lensFlare.setDirtTexture(c.dirt);
        lensFlare.setStarTexture(c.star);
        EXPECT_EQ(lensFlare.dirtTexture, c.dirt.view ? c.dirt : TextureBinding{});
        const std::vector<float> added = addedLight(flare(lensFlare, source.get()));
        for (uint32_t i = 0; i < added.size(); ++i)
            // Within the rounding of the half-float destination (2.4e-4 above 0.25), in this
            // and in the plain flare scaled by the factor.
            ASSERT_NEAR(added[i], plain[i] * c.factor,
                        2e-3f * plain[i] * c.factor + 2.5e-4f * (1.0f + c.factor))
                << "at pixel " << i;
    }
}

TEST_F(LensFlareTest, TheDemosLensTexturesLoad) {
    TextureCache& textures = device().textureCache();
    LensFlare lensFlare(device(), size, size, fullScreenQuad());
    lensFlare.setDirtTexture(textures.getTexture(L"Assets/Textures/lensdirt.dds", false));
    lensFlare.setStarTexture(textures.getTexture(L"Assets/Textures/lensstar.dds", false));
    EXPECT_NE(lensFlare.dirtTexture.view, nullptr);
    EXPECT_NE(lensFlare.starTexture.view, nullptr);
    addedLight(flare(lensFlare, spotImage(1000.0f).get()));
}

// A size beyond what a texture can have: the targets fail with the render-texture line, the
// flare draws nothing and leaves the destination alone, and a later resize brings it back.
TEST_F(LensFlareTest, TargetsThatCannotBeCreatedLeaveTheImageAsItWas) {
    LensFlare lensFlare(device(), size, size, fullScreenQuad());
    lensFlare.resize(70000, size);
    expectedErrors = application.loggedErrors();
    EXPECT_NE(std::find(expectedErrors.begin(), expectedErrors.end(),
                        "Failed to create render texture buffer."),
              expectedErrors.end());
    const ComPtr<ID3D11ShaderResourceView> source = spotImage(1000.0f);
    RenderTexture target = destination();
    EXPECT_FALSE(lensFlare.render(context(), source.get(), target.renderTargetView.get()));
    for (const Colour& pixel : read(target))
        ASSERT_LT(pixel[0], 0.25f) << "nothing added";

    lensFlare.resize(size, size);
    addedLight(flare(lensFlare, source.get()));
    EXPECT_EQ(application.loggedErrors(), expectedErrors) << "nothing more is logged";
}

} // namespace
} // namespace Vantor::Testing
