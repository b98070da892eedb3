// Motion blur on the real driver: an HDR image and a velocity image in, pixels read back.

#include "effect_gpu_fixture.h"

#include "cameras/base_camera.h"
#include "effects/motion_blur.h"
#include "effects/post_processing_chain.h"
#include "graphics/settings.h"
#include "renderer/render_system.h"

#include <cmath>
#include <limits>

namespace Vantor::Testing {
namespace {

// Sends a bright line or a pattern through the motion blur with a chosen velocity and judges the
// blur by how far the light spreads. The tests begin with the effect alone and widen to the
// post-processing chain and a whole view, following the frame time from the caller to the
// velocityScale constant on the device. reachOf turns a row of output into a distance in pixels,
// which ties that scale to a visible length. When a frame time gives no usable scale, the effect
// returns false without writing, and the chain carries on with its input.
constexpr uint32_t size = EffectGpuTest::size;
constexpr uint32_t lineColumn = size / 2;
// The frame time at which the velocity scale is 1.
constexpr float sixtyHz = 1.0f / 60.0f;
using Colour = EffectGpuTest::Colour;

// Eight pixels a frame, in the texture units the geometry passes write (+y down the screen).
constexpr float eightPixels = 8.0f / float(size);
// Red holds the x velocity and green the y velocity; 8 / 64 is 0.125 of the image.
constexpr Colour horizontal{eightPixels, 0.0f, 0.0f, 0.0f};
constexpr Colour vertical{0.0f, eightPixels, 0.0f, 0.0f};
constexpr Colour still{0.0f, 0.0f, 0.0f, 0.0f};

// The 9 suits the nine samples of an 8-pixel blur: a pixel with the line among its samples
// averages to 9 / 9 = 1.
Colour brightLine(uint32_t x, uint32_t) {
    return grey(x == lineColumn ? 9.0f : 0.0f);
}

class MotionBlurTest : public EffectGpuTest {
protected:
    // Hides the fixture's function of the same name, so the call inside has to name the base class
    // to reach it.
    RenderTexture viewTarget(const Pixel& pixel) {
        return EffectGpuTest::viewTarget(image(size, size, pixel).get());
    }
    RenderTexture velocityTarget(const Colour& velocity) {
        return viewTarget([&](uint32_t, uint32_t) { return velocity; });
    }

    // Reads the buffer on the device instead of constants.data, so it shows what render uploaded.
    MotionBlurConstants uploaded(const MotionBlur& motionBlur) {
        return readConstants<MotionBlurConstants>(motionBlur.constants.buffer.get());
    }
};

// The red channel of row `y`.
std::vector<float> row(const std::vector<Colour>& pixels, uint32_t y) {
    // Expects an image `size` pixels wide, as that is the row length used for the index.
    std::vector<float> values;
    for (uint32_t x = 0; x < size; ++x)
        values.push_back(pixels[y * size + x][0]);
    return values;
}

// How far the line reaches to each side of its column in `values`: the first lit column to its
// left and the last to its right must be equally far.
uint32_t reachOf(const std::vector<float>& values) {
    // Counts lit columns outwards up to the first dark one. The bounds are tested before the
    // element is read, which keeps the unsigned index from wrapping: with the line at 32, left
    // ends at 32 at the latest and right at 31. An unblurred line gives 0, but so does a wholly
    // dark row, so a result of 0 needs a second check on the line itself.
    uint32_t left = 0, right = 0;
    while (left < lineColumn && values[lineColumn - left - 1] > 0.0f)
        ++left;
    while (lineColumn + right + 1 < size && values[lineColumn + right + 1] > 0.0f)
        ++right;
    EXPECT_EQ(left, right) << "the blur is centred on the pixel";
    return right;
}

TEST_F(MotionBlurTest, VelocityScaleFollowsTheFrameTimeAndSetsTheBlurLength) {
    MotionBlur motionBlur(device(), size, size, fullScreenQuad());
    EXPECT_FLOAT_EQ(motionBlur.targetFrameTime, 0.016666668f);
    EXPECT_EQ(motionBlur.constants.data.sampleCount, 128);
    RenderTexture velocity = velocityTarget(horizontal);

    struct Case {
        float frameTime, scale;
        uint32_t reach;
    };
    // The scale is the target frame time over the actual one: 1/60 over 1/30 is 0.5, so 8 pixels
    // of velocity blur over 4, 2 to each side. At 1/120 the scale is 2 and the blur covers 16
    // pixels, 8 to each side.
    for (const Case& c :
         {Case{sixtyHz, 1.0f, 4}, Case{1.0f / 30.0f, 0.5f, 2}, Case{1.0f / 120.0f, 2.0f, 8}}) {
        SCOPED_TRACE("frame time " + std::to_string(c.frameTime));
        RenderTexture target = viewTarget(brightLine);
        RenderTexture output = outputTarget();
        EXPECT_TRUE(motionBlur.render(context(), velocity, target.shaderResourceView.get(), output,
                                      c.frameTime));
        const MotionBlurConstants onDevice = uploaded(motionBlur);
        EXPECT_FLOAT_EQ(onDevice.velocityScale, c.scale);
        EXPECT_EQ(onDevice.sampleCount, 128);
        EXPECT_EQ(onDevice.zero[0], 0.0f);
        EXPECT_EQ(onDevice.zero[1], 0.0f);
        EXPECT_EQ(reachOf(row(read(output), size / 2)), c.reach);
    }
}

TEST_F(MotionBlurTest, FrameTimeWithoutAUsableScaleLeavesTheImageAsItIs) {
    MotionBlur motionBlur(device(), size, size, fullScreenQuad());
    RenderTexture velocity = velocityTarget(horizontal);
    Settings settings;
    // With these two off, the chain has nothing left to run once motion blur declines, so it must
    // hand back its input.
    settings.enableToneMapping = settings.enableAntialiasing = false;
    PostProcessingChain chain(device(), settings, fullScreenQuad());
    // Dividing by zero gives infinity, a negative time a negative scale, and NaN carries through
    // the division; render has to refuse all three.
    for (float frameTime : {0.0f, -sixtyHz, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE("frame time " + std::to_string(frameTime));
        RenderTexture target = viewTarget(brightLine);
        // Starts as a copy of the input: a blur written into it would show.
        RenderTexture output = viewTarget(brightLine);
        EXPECT_FALSE(motionBlur.render(context(), velocity, target.shaderResourceView.get(), output,
                                       frameTime));
        EXPECT_EQ(reachOf(row(read(output), size / 2)), 0u);
        // Completes the reach of 0 above, which a black output would also give: the line must
        // still be there at its full 9.
        EXPECT_EQ(read(output)[size / 2 * size + lineColumn], brightLine(lineColumn, 0));
        // Addresses are compared, because an equal copy in one of the chain's own targets would
        // not do.
        EXPECT_EQ(&chain.render(context(), velocity, target, frameTime), &target)
            << "the chain goes on with the unblurred image";
    }
}

TEST_F(MotionBlurTest, HorizontalVelocitySmearsAVerticalLineSidewaysAndVerticalKeepsItsColumn) {
    MotionBlur motionBlur(device(), size, size, fullScreenQuad());
    RenderTexture sideways = velocityTarget(horizontal);
    RenderTexture target = viewTarget(brightLine);
    RenderTexture output = outputTarget();
    motionBlur.render(context(), sideways, target.shaderResourceView.get(), output, sixtyHz);
    std::vector<Colour> pixels = read(output);
    for (uint32_t y = 0; y < size; ++y) {
        // Columns 28 to 36 must each hold 1, so together they still add up to the line's 9, and
        // columns 27 and 37 must be dark.
        const std::vector<float> values = row(pixels, y);
        // Nine samples a pixel apart, one of them on the line.
        ASSERT_FLOAT_EQ(values[lineColumn], 1.0f) << "the line loses light, row " << y;
        for (uint32_t distance = 1; distance <= 4; ++distance) {
            ASSERT_FLOAT_EQ(values[lineColumn - distance], 1.0f) << "row " << y;
            ASSERT_FLOAT_EQ(values[lineColumn + distance], 1.0f) << "row " << y;
        }
        ASSERT_EQ(values[lineColumn - 5], 0.0f);
        ASSERT_EQ(values[lineColumn + 5], 0.0f);
    }

    RenderTexture downwards = velocityTarget(vertical);
    // The samples now stay within one column, and the average of equal values is that value, 9 or
    // 0. The output still holds the sideways smear, so comparing all pixels also shows that the
    // pass overwrites the whole image.
    motionBlur.render(context(), downwards, target.shaderResourceView.get(), output, sixtyHz);
    pixels = read(output);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
            ASSERT_EQ(pixels[y * size + x], brightLine(x, y)) << x << ", " << y;
}

TEST_F(MotionBlurTest, PixelsWithoutVelocityComeOutExactlyUnchanged) {
    // A pattern of distinct HDR values next to moving pixels: the left half moves, the right
    // half is still, moves less than half a pixel, or holds garbage.
    const auto pattern = [](uint32_t x, uint32_t y) -> Colour {
        // Quarters, halves and small integers in this range are exact in half-float, so an
        // unchanged pixel can be compared for equality.
        return {float(x) * 0.25f, float(y) * 0.5f, float((x * 7 + y * 3) % 11), 0.5f};
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto velocity = [&](uint32_t x, uint32_t y) -> Colour {
        if (x < size / 2)
            return horizontal;
        // A NaN velocity must count as no movement; if it reached the sample positions, the pixel
        // would not come out as it went in.
        if (y < 8)
            return {nan, nan, 0.0f, 0.0f};
        // This is 0.4 of a pixel in texture units: not zero, yet too short to blur.
        if (y < 16)
            return {0.4f / float(size), 0.0f, 0.0f, 0.0f};
        return still;
    };
    RenderTexture velocities = viewTarget(velocity);
    RenderTexture target = viewTarget(pattern);
    RenderTexture output = outputTarget();
    MotionBlur motionBlur(device(), size, size, fullScreenQuad());
    motionBlur.render(context(), velocities, target.shaderResourceView.get(), output, sixtyHz);
    const std::vector<Colour> pixels = read(output);

    uint32_t changed = 0;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const Colour& pixel = pixels[y * size + x];
            if (x >= size / 2) {
                // These pixels lie beside the moving half, so the check also shows that the blur
                // next to them does not write across the boundary.
                ASSERT_EQ(pixel, pattern(x, y)) << x << ", " << y;
            } else if (pixel != pattern(x, y)) {
                ++changed;
                // Green depends on the row alone, so an average along the row must keep it. A
                // different value would mean samples from another row.
                ASSERT_EQ(pixel[1], pattern(x, y)[1]) << "rows stay apart";
            }
        }
    // Asks for more than 1024 of the 2048 moving pixels, not all, since some average back to
    // themselves. Red rises evenly along the row, so its centred mean is the pixel's own value,
    // and around a blue of 5 the nine samples add up to 45, which is 5 again.
    EXPECT_GT(changed, size * size / 4) << "the moving half is blurred";
}

TEST_F(MotionBlurTest, ChainWithMotionBlurOnOwnsItAndRunsItBeforeToneMapping) {
    Settings settings;
    settings.enableMotionBlur = false;
    EXPECT_EQ(PostProcessingChain(device(), settings, fullScreenQuad()).motionBlur, nullptr);

    settings = Settings{};
    settings.enableAntialiasing = false;
    PostProcessingChain chain(device(), settings, fullScreenQuad());
    ASSERT_NE(chain.motionBlur, nullptr);
    ASSERT_NE(chain.toneMapping, nullptr);
    EXPECT_EQ(chain.effectTargets[0].width, size);
    RenderTexture velocity = velocityTarget(horizontal);
    // Nine samples of a line at 18 leave 2, a value above 1 that can exist before tone mapping but
    // not after it, which makes the order of the two effects visible.
    RenderTexture target =
        viewTarget([](uint32_t x, uint32_t) { return grey(x == lineColumn ? 18.0f : 0.0f); });
    const RenderTexture& written = chain.render(context(), velocity, target, sixtyHz);
    // Motion blur wrote the chain's first target, tone mapping the second.
    EXPECT_EQ(&written, &chain.effectTargets[1]);

    // Motion blur saw the linear image; tone mapping saw the smeared one.
    EXPECT_FLOAT_EQ(read(chain.effectTargets[0])[lineColumn][0], 2.0f);
    // `written` refers to a target that the chain owns, so it is read before the resize below
    // changes the targets.
    const std::vector<float> toneMapped = row(read(written), 0);
    EXPECT_EQ(reachOf(toneMapped), 4u);
    EXPECT_LE(toneMapped[lineColumn], 1.0f);

    // Width and height differ so that a swap would show. The viewport has to follow the targets,
    // or the blur would cover the wrong area of them.
    chain.resize(48, 32);
    EXPECT_EQ(chain.effectTargets[0].width, 48u);
    EXPECT_EQ(chain.effectTargets[0].height, 32u);
    EXPECT_EQ(chain.motionBlur->viewport.Width, 48.0f);
    EXPECT_EQ(chain.motionBlur->viewport.Height, 32.0f);
}

TEST_F(MotionBlurTest, ViewRenderHandsTheViewsFrameTimeToMotionBlur) {
    // Both are switched off before the Renderer is built, as it sets up its post-processing from
    // these settings.
    application.settings.enableToneMapping = false;
    application.settings.enableAntialiasing = false;
    NoContentScene scene;
    BaseCamera camera;
    camera.setProjection(1.0f, float(size), float(size), 0.1f, 100.0f);
    camera.update();
    Renderer renderer(device(), application.settings);
    ASSERT_NE(renderer.postProcessing.motionBlur, nullptr);
    // A frame time of 0.05 gives (1/60) / 0.05 = 1/3. Two frame times through the same renderer
    // rule out a scale that is set once and then kept.
    for (const auto& [frameTime, scale] : {std::pair{sixtyHz, 1.0f}, std::pair{0.05f, 1.0f / 3}}) {
        RenderView view;
        // The view holds plain pointers, so the camera, the scene and the renderer's targets must
        // stay alive until renderView returns.
        view.camera = &camera;
        view.scene = &scene;
        view.gBuffer = &renderer.gBuffer;
        view.target = &renderer.lightPass.target0;
        view.frameTime = frameTime;
        renderer.renderView(view);
        EXPECT_FLOAT_EQ(uploaded(*renderer.postProcessing.motionBlur).velocityScale, scale);
    }
}

} // namespace
} // namespace Vantor::Testing
