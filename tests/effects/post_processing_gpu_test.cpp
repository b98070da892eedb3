// Tone mapping and the post-processing chain on the real driver: HDR images in, pixels read back.

#include "effect_gpu_fixture.h"

#include "assets/full_screen_quad.h"
#include "cameras/base_camera.h"
#include "effects/fxaa.h"
#include "effects/post_processing_chain.h"
#include "effects/tone_mapping.h"
#include "graphics/graphics_device.h"
#include "graphics/pass_profiler.h"
#include "graphics/settings.h"
#include "renderer/render_system.h"
#include "support/device_application.h"
#include "support/gpu_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace Vantor::Testing {
namespace {

// Feeds small HDR images with known pixel values through ToneMapping, PostProcessingChain and a
// whole Renderer, then reads the pixels back. The tone mapper keeps two adapted-luminance textures
// and a selector, currentAdapted; a frame reads the selected texture, writes the other and flips
// the selector, so a result depends on the frames drawn before it. Tests that compare images
// therefore start from fresh objects or set the pair themselves. The chain reports its result by
// reference: comparing that address with the input or with effectTargets shows which effects ran.
constexpr uint32_t size = EffectGpuTest::size;
using Colour = EffectGpuTest::Colour;

class PostProcessingTest : public EffectGpuTest {
protected:
    // A uniform image makes the scene's average luminance equal to the value itself, whatever way
    // the average is taken.
    ComPtr<ID3D11ShaderResourceView> uniformImage(float value) {
        return image(size, size, [&](uint32_t, uint32_t) { return grey(value); });
    }

    // The adapted textures are 1 x 1, so the first pixel's red channel is all there is to read.
    float adaptedValue(ToneMapping& toneMapping, uint32_t which) {
        return read(toneMapping.adaptedLuminance[which])[0][0];
    }

    // Fills both adapted-luminance textures with NaN, as garbage from the driver might be.
    void spoilAdaptedPair(ToneMapping& toneMapping) {
        // NaN spreads through arithmetic, so a frame that blends in the old content cannot end in
        // a finite image.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float garbage[4] = {nan, nan, nan, nan};
        for (RenderTexture& adapted : toneMapping.adaptedLuminance)
            context().immediateContext->ClearRenderTargetView(adapted.renderTargetView.get(),
                                                              garbage);
    }
};

// A failed ASSERT returns from this helper alone; the calling test goes on with its later checks.
// Alpha is not looked at.
void expectToneMapped(const std::vector<Colour>& pixels) {
    for (const Colour& pixel : pixels)
        for (int channel = 0; channel < 3; ++channel) {
            ASSERT_TRUE(std::isfinite(pixel[channel]));
            ASSERT_GE(pixel[channel], 0.0f);
            ASSERT_LE(pixel[channel], 1.0f);
        }
}

TEST(LuminanceDimension, IsTheLargestPowerOfTwoBelowTheSideUpTo2048) {
    // Strictly below: 1024 gives 512 and 1080 gives 1024. Sides 0 and 1 have no smaller power of
    // two and give 1, while 5000 is held at 2048 rather than reaching 4096.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 1},      {1, 1},       {2, 1},       {3, 2},       {4, 2},
        {5, 4},      {8, 4},       {9, 8},       {600, 512},   {720, 512},
        {1024, 512}, {1080, 1024}, {2048, 1024}, {2049, 2048}, {5000, 2048}};
    for (const auto& [n, side] : cases)
        EXPECT_EQ(luminanceDimension(n), side) << "n = " << n;
}

TEST_F(PostProcessingTest, ResizeBuildsTheLuminanceChainForTheSmallerSide) {
    ToneMapping toneMapping(device(), size, size, fullScreenQuad());
    RenderTexture output = outputTarget();
    // One frame moves the selector from 0 to 1. Without it, the check after each resize could not
    // tell a kept selector from one reset to 0.
    toneMapping.render(context(), uniformImage(1.0f).get(), output);
    ASSERT_EQ(toneMapping.currentAdapted, 1u);

    struct Case {
        uint32_t width, height, side, lastMipLevel;
    };
    // The smaller side decides: 1920 x 1080 takes 1080, which gives a luminance side of 1024 =
    // 2^10 and a last mip level of 10. With 2 x 7 the side is already 1, so level 0 is also the
    // last.
    for (const Case& c :
         {Case{1920, 1080, 1024, 10}, Case{1280, 720, 512, 9}, Case{1024, 2000, 512, 9},
          Case{4, 3, 2, 1}, Case{2, 7, 1, 0}, Case{1, 1, 1, 0}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        toneMapping.resize(c.width, c.height);
        EXPECT_EQ(toneMapping.lastMipLevel, c.lastMipLevel);
        EXPECT_EQ(toneMapping.luminanceTarget.width, c.side);
        EXPECT_EQ(toneMapping.luminanceTarget.height, c.side);
        ComPtr<ID3D11Resource> resource;
        // GetResource adds a reference, which the ComPtr takes over and releases at the end of the
        // iteration.
        toneMapping.luminanceTarget.shaderResourceView->GetResource(resource.put());
        D3D11_TEXTURE2D_DESC desc{};
        static_cast<ID3D11Texture2D*>(resource.get())->GetDesc(&desc);
        // lastMipLevel is an index and MipLevels a count, hence the one more: side 1024 has levels
        // 0 to 10, eleven in all. The last of them is 1 x 1 and holds the average.
        EXPECT_EQ(desc.MipLevels, c.lastMipLevel + 1);
        EXPECT_EQ(desc.Format, DXGI_FORMAT_R16G16B16A16_FLOAT);
        EXPECT_EQ(toneMapping.luminanceViewport.Width, float(c.side));
        EXPECT_EQ(toneMapping.screenViewport.Width, float(c.width));
        EXPECT_EQ(toneMapping.screenViewport.Height, float(c.height));
        for (const RenderTexture& adapted : toneMapping.adaptedLuminance)
            EXPECT_TRUE(adapted.width == 1 && adapted.height == 1 && adapted.renderTargetView);
        EXPECT_EQ(toneMapping.adaptationViewport.Width, 1.0f);
        EXPECT_EQ(toneMapping.currentAdapted, 1u) << "a resize keeps the selector";
    }
}

TEST_F(PostProcessingTest, BrightImageComesOutBelowOneInTheSameOrder) {
    // Columns from 0.25 to about 100, each 10 % brighter than the one to its left.
    const auto column = [](uint32_t x) { return 0.25f * std::pow(1.1f, float(x)); };
    RenderTexture target =
        viewTarget(image(size, size, [&](uint32_t x, uint32_t) { return grey(column(x)); }).get());
    ToneMapping toneMapping(device(), size, size, fullScreenQuad());
    // The frame below is the first one, so its exposure has to come from the scene and not from
    // the previous value, which is NaN here.
    spoilAdaptedPair(toneMapping);
    RenderTexture output = outputTarget();
    toneMapping.render(context(), target.shaderResourceView.get(), output);

    const std::vector<Colour> pixels = read(output);
    expectToneMapped(pixels);
    const uint32_t row = size / 2;
    // The comparison is strict, so it also fails where two bright neighbours are clipped to the
    // same value. It starts at 1 because column 0 has no left neighbour.
    for (uint32_t x = 1; x < size; ++x)
        EXPECT_GT(pixels[row * size + x][0], pixels[row * size + x - 1][0]) << "column " << x;
    // The scene's geometric mean (the middle column) lands in the mid-tones, neither crushed
    // nor washed out.
    EXPECT_GT(pixels[row * size + size / 2][0], 0.1f);
    EXPECT_LT(pixels[row * size + size / 2][0], 0.4f);
    EXPECT_GT(pixels[row * size + size - 1][0], 0.8f);
}

TEST_F(PostProcessingTest, UnlitBackgroundDoesNotWashOutTheLitPart) {
    // Three quarters black, as around a few lit objects against an empty background.
    RenderTexture target = viewTarget(image(size, size, [](uint32_t x, uint32_t) {
                                          // A plain average over the image would be 4 * 1/4 = 1, a
                                          // quarter of the lit value, and would expose the lit
                                          // part four times too brightly.
                                          return grey(x < size / 4 ? 4.0f : 0.0f);
                                      }).get());
    ToneMapping toneMapping(device(), size, size, fullScreenQuad());
    RenderTexture output = outputTarget();
    toneMapping.render(context(), target.shaderResourceView.get(), output);

    const std::vector<Colour> pixels = read(output);
    expectToneMapped(pixels);
    // Pixel 0 lies in the lit quarter and pixel size - 1, the end of the same row, in the black
    // part.
    EXPECT_GT(pixels[0][0], 0.1f);
    EXPECT_LT(pixels[0][0], 0.4f) << "exposed for the lit pixels, not for the black ones";
    // Exactly zero: the curve must not lift black.
    EXPECT_EQ(pixels[size - 1][0], 0.0f);
}

TEST_F(PostProcessingTest, ConsecutiveFramesWriteTheAdaptedPairInTurnEachReadingTheOther) {
    const ComPtr<ID3D11ShaderResourceView> halfGrey = uniformImage(0.5f);
    RenderTexture output = outputTarget();
    ToneMapping toneMapping(device(), size, size, fullScreenQuad());
    // The two starting values are far apart so that the result tells which texture was read: a
    // frame that started from 1000 instead of 1 would show it. The clears must come after the
    // constructor, which makes the textures, and before the first render.
    const float one[4] = {1, 1, 1, 1}, thousand[4] = {1000, 1000, 1000, 1000};
    context().immediateContext->ClearRenderTargetView(
        toneMapping.adaptedLuminance[0].renderTargetView.get(), one);
    context().immediateContext->ClearRenderTargetView(
        toneMapping.adaptedLuminance[1].renderTargetView.get(), thousand);

    toneMapping.render(context(), halfGrey.get(), output);
    EXPECT_EQ(toneMapping.currentAdapted, 1u);
    const float first = adaptedValue(toneMapping, 1);
    EXPECT_GT(first, 0.5f) << "moved from texture 0's 1.0 towards the scene's 0.5";
    EXPECT_LT(first, 1.0f);
    // The texture that was read must keep its value, or the next frame would not find a clean
    // history of two separate steps.
    EXPECT_EQ(adaptedValue(toneMapping, 0), 1.0f);

    // The roles swap: this frame reads texture 1, holding first, and overwrites texture 0. Had it
    // read texture 0 again, it would start from 1.0 as before and second would equal first.
    toneMapping.render(context(), halfGrey.get(), output);
    EXPECT_EQ(toneMapping.currentAdapted, 0u);
    const float second = adaptedValue(toneMapping, 0);
    EXPECT_GT(second, 0.5f);
    EXPECT_LT(second, first) << "moved on from texture 1's value";
    EXPECT_EQ(adaptedValue(toneMapping, 1), first);
}

TEST_F(PostProcessingTest, DarkImageBrightensAsTheAdaptationFollowsIt) {
    const ComPtr<ID3D11ShaderResourceView> bright = uniformImage(2.0f);
    const ComPtr<ID3D11ShaderResourceView> dark = uniformImage(0.02f);
    ToneMapping toneMapping(device(), size, size, fullScreenQuad());
    RenderTexture output = outputTarget();
    const auto frame = [&](ID3D11ShaderResourceView* source) {
        toneMapping.render(context(), source, output);
    };
    // Enough frames for the adapted value to settle near 2.0 before the scene drops to a hundredth
    // of that.
    for (int i = 0; i < 30; ++i)
        frame(bright.get());

    frame(dark.get());
    // Taken after a single dark frame, while the exposure still largely belongs to the bright
    // scene; this is the dark reference for the ratio below.
    const float justDark = read(output)[0][0];
    for (int i = 0; i < 150; ++i)
        frame(dark.get());
    const float adapted = read(output)[0][0];
    // The input is the same 0.02 in both readings, so the gain can come from the adapted luminance
    // alone.
    EXPECT_GT(adapted, 4 * justDark);
    EXPECT_GT(adapted, 0.02f) << "brighter than it came in";
    EXPECT_LT(adapted, 1.0f);
}

TEST_F(PostProcessingTest, ChainHoldsToneMappingExactlyWhenItsSwitchIsSet) {
    Settings settings;
    // All five switches are cleared, so the chain has nothing to run and must hand back its input.
    settings.enableMotionBlur = settings.enableLensFlare = settings.enableToneMapping =
        settings.enableBloom = settings.enableAntialiasing = false;
    const ComPtr<ID3D11ShaderResourceView> hdr = uniformImage(4.0f);
    {
        PostProcessingChain chain(device(), settings, fullScreenQuad());
        EXPECT_EQ(chain.toneMapping, nullptr);
        EXPECT_FALSE(chain.enableMotionBlur || chain.enableLensFlare || chain.enableToneMapping ||
                     chain.enableBloom || chain.enableAntialiasing);
        RenderTexture target = viewTarget(hdr.get());
        const RenderTexture& written = chain.render(context(), target);
        // Addresses are compared, not contents: a copy with equal pixels would fail here.
        EXPECT_EQ(&written, &target) << "no effect, no other image";
        EXPECT_EQ(read(written)[0], grey(4.0f)) << "left as it was";
    }

    // Default settings have all five switches on, as the check below confirms.
    PostProcessingChain chain(device(), Settings{}, fullScreenQuad());
    ASSERT_NE(chain.toneMapping, nullptr);
    EXPECT_TRUE(chain.enableMotionBlur && chain.enableLensFlare && chain.enableToneMapping &&
                chain.enableBloom && chain.enableAntialiasing);
    EXPECT_EQ(chain.effectTargets[0].width, size);

    // After a resize the effect's targets follow, and the first frame, read against whatever
    // the new adapted textures hold, is still a tone-mapped image.
    chain.resize(48, 32);
    EXPECT_EQ(chain.width, 48u);
    EXPECT_EQ(chain.height, 32u);
    for (const RenderTexture& effectTarget : chain.effectTargets)
        EXPECT_TRUE(effectTarget.width == 48u && effectTarget.height == 32u);
    // The smaller side is 32, and the largest power of two strictly below it is 16.
    EXPECT_EQ(chain.toneMapping->luminanceTarget.width, 16u);
    // This has to follow the resize, which makes new adapted textures; NaN written earlier would
    // be gone with the old ones.
    spoilAdaptedPair(*chain.toneMapping);
    // The input must have the chain's new size, so both the image and its target are made 48 x 32
    // instead of the fixture's default.
    RenderTexture target =
        viewTarget(image(48, 32, [](uint32_t, uint32_t) { return grey(4.0f); }).get(), 48, 32);
    const std::vector<Colour> pixels = read(chain.render(context(), target));
    ASSERT_EQ(pixels.size(), 48u * 32u);
    expectToneMapped(pixels);
    EXPECT_GT(pixels[0][0], 0.1f) << "a uniform image adapted to is a mid-tone";
    EXPECT_LT(pixels[0][0], 0.4f);
}

// The chain builds each effect with its switch, sizes them with it, and runs them in their order:
// the frame timings list the passes as they first ran.
TEST_F(PostProcessingTest, ChainRunsItsEffectsInOrderAndResizesThem) {
    Settings settings;
    settings.enableLensFlare = settings.enableBloom = false;
    {
        PostProcessingChain chain(device(), settings, fullScreenQuad());
        EXPECT_EQ(chain.lensFlare, nullptr);
        EXPECT_EQ(chain.bloom, nullptr);
        // The switch also works on a living chain: setting it builds the effect, clearing it
        // destroys the effect, and pointer and flag change together. A pointer to the effect taken
        // earlier dangles after setBloom(false).
        chain.setBloom(true);
        ASSERT_NE(chain.bloom, nullptr);
        EXPECT_TRUE(chain.enableBloom);
        chain.setBloom(false);
        EXPECT_EQ(chain.bloom, nullptr);
    }
    PostProcessingChain chain(device(), Settings{}, fullScreenQuad());
    ASSERT_TRUE(chain.motionBlur && chain.lensFlare && chain.toneMapping && chain.bloom &&
                chain.antialiasing);
    chain.resize(48, 32);
    // The flare's feature image and bloom's blur images are a quarter of each side, 48 / 4 = 12
    // and 32 / 4 = 8; bloom's half target has 32 / 2 = 16 rows.
    EXPECT_EQ(chain.lensFlare->featureTarget.width, 12u);
    EXPECT_EQ(chain.lensFlare->featureTarget.height, 8u);
    EXPECT_EQ(chain.bloom->blurTargets[0].width, 12u);
    EXPECT_EQ(chain.bloom->halfTarget.height, 16u);

    RenderTexture target = viewTarget(
        image(48, 32, [](uint32_t x, uint32_t) { return grey(x < 8 ? 400.0f : 0.5f); }).get(), 48,
        32);
    RenderTexture velocity(device(), 48, 32, DXGI_FORMAT_R16G16B16A16_FLOAT);
    // The texture is given no image when it is made, so it is cleared before motion blur reads it.
    context().immediateContext->ClearRenderTargetView(velocity.renderTargetView.get(),
                                                      transparentBlack.data());
    // Synchronous mode lets the test read the timings straight after endFrame.
    PassProfiler profiler(device().device.get(), context().immediateContext.get(),
                          ProfilingMode::Synchronous);
    context().profiler = &profiler;
    profiler.beginFrame();
    const RenderTexture& written = chain.render(context(), velocity, target, 1.0f / 60.0f);
    profiler.endFrame();
    // The context holds a plain pointer to a profiler on this test's stack, so it must be reset
    // before the profiler goes out of scope.
    context().profiler = nullptr;

    std::vector<std::string> names;
    for (const PassTime& pass : profiler.latestFrame().passes())
        names.push_back(pass.name);
    // The whole list is compared, so an extra, missing or repeated entry fails as well as a wrong
    // order. Tone mapping comes after the two HDR effects and before bloom and the filter.
    EXPECT_EQ(names, (std::vector<std::string>{"motion blur", "lens flare", "tone mapping", "bloom",
                                               "fxaa"}));
    EXPECT_NE(&written, &target);
    for (const Colour& pixel : read(written))
        ASSERT_TRUE(std::isfinite(pixel[0]) && pixel[0] >= 0.0f);
}

// A post effect whose program lacks a shader (a core shader file missing) is left out: the chain
// hands on the image the earlier passes made instead of a blank one.
TEST_F(PostProcessingTest, AnEffectMissingAShaderIsLeftOutOfTheChain) {
    const ComPtr<ID3D11ShaderResourceView> hdr = uniformImage(0.25f);
    RenderTexture target = viewTarget(hdr.get());
    // One case breaks the final tone-mapping program, the other the earlier log-luminance pass.
    // Either must take out the whole effect, since a half-run one would expose from a stale or
    // empty average.
    const std::function<void(PostProcessingChain&)> breakages[] = {
        [](PostProcessingChain& chain) { chain.toneMapping->toneMapProgram.pixelShader = nullptr; },
        [](PostProcessingChain& chain) {
            chain.toneMapping->logLuminanceProgram.vertexShader = nullptr;
        },
    };
    Settings settings;
    // Lens flare and bloom stay on, yet the checks below want the input target back with exactly
    // 0.25, so neither may alter an image this dim.
    settings.enableMotionBlur = settings.enableAntialiasing = false;
    for (const auto& breakage : breakages) {
        // A new chain for each case, because a dropped shader is not put back.
        PostProcessingChain chain(device(), settings, fullScreenQuad());
        breakage(chain);
        const RenderTexture& written = chain.render(context(), target);
        EXPECT_EQ(&written, &target);
        EXPECT_EQ(read(written)[0], grey(0.25f));
    }
    // With the antialiasing broken as well, the tone-mapped image is what comes out.
    settings.enableAntialiasing = true;
    PostProcessingChain chain(device(), settings, fullScreenQuad());
    chain.antialiasing->filterProgram.pixelShader = nullptr;
    const RenderTexture& written = chain.render(context(), target);
    // Motion blur is off, so tone mapping is the first effect to write an image of its own, and
    // that goes into effectTargets[0].
    EXPECT_EQ(&written, &chain.effectTargets[0]);
    expectToneMapped(read(written));
    // A loose bound that merely tells a real image from a blank one.
    EXPECT_GT(read(written)[0][0], 0.05f);
}

// Without the deferred pass the light-accumulation target is neither cleared nor lit (no lights,
// no ambient term): the image the view render ends in is the post-processing chain's work on it.
TEST_F(PostProcessingTest, ViewRenderRunsTheChainOnItsTarget) {
    application.settings.enableDeferredRendering = false;
    application.settings.enableAmbientLight = false;
    // Bloom would add glow to the untouched HDR image.
    application.settings.enableBloom = false;
    NoContentScene scene;
    BaseCamera camera;
    camera.setProjection(1.0f, float(size), float(size), 0.1f, 100.0f);
    camera.update();
    const ComPtr<ID3D11ShaderResourceView> hdr = uniformImage(4.0f);
    for (bool toneMapped : {false, true}) {
        // Set before the renderer is constructed, because the chain builds its effects from the
        // settings at that point.
        application.settings.enableToneMapping = toneMapped;
        Renderer renderer(device(), application.settings);
        // Stands in for the lighting result. It has to be written after the renderer has made the
        // target and before renderView reads it.
        copy(hdr.get(), renderer.lightPass.target0);
        RenderView view;
        view.camera = &camera;
        view.scene = &scene;
        view.gBuffer = &renderer.gBuffer;
        view.target = &renderer.lightPass.target0;
        renderer.renderView(view);
        const float value = read(renderer.image())[0][0];
        if (toneMapped) {
            EXPECT_LT(value, 1.0f);
        } else {
            // Exact equality shows that the view render neither cleared nor lit the target.
            EXPECT_EQ(value, 4.0f);
        }

        renderer.resize(48, 32);
        if (toneMapped) {
            // Resizing the renderer must reach the targets inside its chain too.
            EXPECT_EQ(renderer.postProcessing.effectTargets[0].width, 48u);
        }
    }
}

// Tone mapping straight before FXAA writes the filter's luma, so the filter runs without its
// own luma pass (broken here to prove it) and antialiases as it would with it; with bloom in
// between the filter needs its own again.
TEST_F(PostProcessingTest, ToneMappingHandsFXAAItsLumaUnlessBloomComesBetween) {
    // The diagonal between 0.2 and 4.0 gives the filter a stepped edge to smooth.
    const ComPtr<ID3D11ShaderResourceView> hdr =
        image(size, size, [](uint32_t x, uint32_t y) { return grey(x > y ? 4.0f : 0.2f); });
    RenderTexture target = viewTarget(hdr.get());
    Settings settings;
    settings.enableMotionBlur = settings.enableLensFlare = settings.enableBloom = false;
    PostProcessingChain chain(device(), settings, fullScreenQuad());
    // A filter that needed its own luma pass would now be left out, and the result would be
    // effectTargets[0]; getting effectTargets[1] proves that it used the luma from tone mapping.
    chain.antialiasing->luminanceProgram.pixelShader = nullptr;
    spoilAdaptedPair(*chain.toneMapping);
    const RenderTexture& written = chain.render(context(), target);
    ASSERT_EQ(&written, &chain.effectTargets[1]) << "the filter ran";

    const std::vector<Colour> toneMapped = read(chain.effectTargets[0]);
    const std::vector<Colour> luma = read(chain.antialiasing->lumaTarget);
    for (size_t i = 0; i < luma.size(); ++i) {
        const Colour& c = toneMapped[i];
        // The weights add up to 1, so a grey of 0.25 has a luma of sqrt(0.25) = 0.5. The root
        // spreads dark values apart, roughly as the eye sees them.
        const float expected = std::sqrt(0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]);
        ASSERT_NEAR(luma[i][0], expected, 2e-3f) << "pixel " << i;
    }
    // An intact filter computes its own luma from the same tone-mapped image, which gives the
    // reference for the chain's result.
    FXAA ownLuma(device(), size, size, fullScreenQuad());
    RenderTexture reference(device(), size, size, DXGI_FORMAT_R16G16B16A16_FLOAT);
    ASSERT_TRUE(
        ownLuma.render(context(), chain.effectTargets[0].shaderResourceView.get(), reference));
    const std::vector<Colour> expected = read(reference), got = read(written);
    // Guards against an empty success: two filters that both passed the image through unchanged
    // would agree as well.
    bool edgeBlended = false;
    for (size_t i = 0; i < got.size(); ++i) {
        for (int channel = 0; channel < 3; ++channel)
            ASSERT_NEAR(got[i][channel], expected[i][channel], 2e-3f) << "pixel " << i;
        edgeBlended = edgeBlended || got[i][0] != toneMapped[i][0];
    }
    EXPECT_TRUE(edgeBlended) << "the diagonal edge was antialiased";

    // Bloom changes the image after tone mapping has written the luma, so that luma no longer fits
    // and the filter falls back on its own pass, which is still broken.
    chain.setBloom(true);
    EXPECT_EQ(&chain.render(context(), target), &chain.effectTargets[0])
        << "without a luma pass the filter is left out once bloom comes between";
}

// Given a final target, FXAA filters into it (as into the back buffer of a frame) and no image
// is left in the chain; the picture is the one the chain would have kept. Without FXAA the final
// target is not touched.
TEST_F(PostProcessingTest, FXAAWritesTheFinalTargetWhenGivenOne) {
    const ComPtr<ID3D11ShaderResourceView> hdr =
        image(size, size, [](uint32_t x, uint32_t y) { return grey(x > 2 * y ? 4.0f : 0.2f); });
    RenderTexture target = viewTarget(hdr.get());
    RenderTexture velocity(device(), size, size, DXGI_FORMAT_R16G16B16A16_FLOAT);
    context().immediateContext->ClearRenderTargetView(velocity.renderTargetView.get(),
                                                      transparentBlack.data());
    RenderTexture finalTarget(device(), size, size, DXGI_FORMAT_R16G16B16A16_FLOAT);
    Settings settings;
    settings.enableLensFlare = false;

    // Two chains with the same spoiled history, each drawing its first frame. A second frame of
    // one chain would adapt from the first and might differ. Both read the same target, so the
    // comparison also relies on the first render leaving it unchanged.
    PostProcessingChain kept(device(), settings, fullScreenQuad());
    spoilAdaptedPair(*kept.toneMapping);
    const std::vector<Colour> expected =
        read(kept.render(context(), velocity, target, 1.0f / 60.0f));
    PostProcessingChain direct(device(), settings, fullScreenQuad());
    spoilAdaptedPair(*direct.toneMapping);
    // Null tells the caller that the picture is already in the final target and needs no further
    // copy.
    EXPECT_EQ(direct.renderInto(context(), velocity, target, 1.0f / 60.0f,
                                finalTarget.renderTargetView.get()),
              nullptr);
    EXPECT_EQ(read(finalTarget), expected);

    // Seven lies outside the tone-mapped range of 0 to 1, so a stray write of the picture would
    // show.
    const float sentinel[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    context().immediateContext->ClearRenderTargetView(finalTarget.renderTargetView.get(), sentinel);
    direct.setAntialiasing(false);
    const RenderTexture* image = direct.renderInto(context(), velocity, target, 1.0f / 60.0f,
                                                   finalTarget.renderTargetView.get());
    ASSERT_NE(image, nullptr);
    // Tone mapping still ran, so the picture is in one of the chain's own images; the caller has
    // to bring it to the final target.
    EXPECT_NE(image, &target);
    EXPECT_EQ(read(finalTarget)[0], (Colour{7.0f, 7.0f, 7.0f, 7.0f}));
}

} // namespace
} // namespace Vantor::Testing
