// Subsurface scattering on the real driver: a diffuse target holding a checkerboard, G-buffers
// marking some pixels, the diffuse target read back after the effect.

#include "view_gbuffer.h"

#include "effects/separable_sss.h"
#include "graphics/pass_profiler.h"

#include <functional>
#include <string>

namespace Vantor::Testing {
namespace {

// Runs SeparableSSS on a checkerboard and compares the result with the pattern computed anew on
// the CPU. The scatter helper builds a diffuse target and G-buffer views, lets the effect work in
// place on that target and reads it back. One effect object serves all mask cases in turn, so
// leftovers of an earlier mask would show in a later one.
constexpr uint32_t size = EffectGpuTest::size;
constexpr float surfaceDepth = 2.0f;
using Colour = EffectGpuTest::Colour;

// Alternate pixels black and white, alpha a fixed value the effect must keep.
Colour checker(uint32_t x, uint32_t y) {
    const float value = (x + y) % 2 ? 1.0f : 0.0f;
    // Red and blue add up to 1 in both kinds of pixel, so a blur whose weights add up to 1 keeps
    // that sum.
    return {value, value * 0.5f, 1.0f - value, 0.75f};
}

class SeparableSSSTest : public ViewGpuTest {
protected:
    // Blurs a checkerboard diffuse target whose pixels `marked` selects, all at one depth.
    std::vector<Colour> scatter(SeparableSSS& sss,
                                const std::function<bool(uint32_t, uint32_t)>& marked) {
        RenderTexture diffuse = viewTarget(image(size, size, checker).get());
        const auto normals = image(size, size, [&](uint32_t x, uint32_t y) -> Colour {
            // The mark travels in the alpha channel of the normal image: 1 scatters, 0 does not.
            return {0.0f, 0.0f, 0.5f, marked(x, y) ? 1.0f : 0.0f};
        });
        const float depth = depthOf(surfaceDepth);
        const auto depths = depthImage([&](uint32_t, uint32_t) { return depth; });
        // Slot 0 holds the normals and slot 4 the depth. The array holds plain pointers, so
        // normals and depths must live until render returns.
        const std::array<ID3D11ShaderResourceView*, GBUFFER_SLOT_COUNT> gBuffer = {
            normals.get(), nullptr, nullptr, nullptr, depths.get()};
        sss.render(context(), diffuse, gBuffer);
        return read(diffuse);
    }
};

bool inSquare(uint32_t x, uint32_t y) {
    // Half-open bounds: 16 to 47 on both axes, a square of 32 x 32 pixels.
    return x >= 16 && x < 48 && y >= 16 && y < 48;
}

// One effect for every case, in order: the mask of one render never survives into the next.
TEST_F(SeparableSSSTest, BlursOnlyTheMarkedPixelsAndLeavesTheRestBitIdentical) {
    struct Case {
        const char* name;
        std::function<bool(uint32_t, uint32_t)> marked;
    };
    // The empty mask follows the square, so a stencil or blur target not cleared between renders
    // would leave traces of the square.
    const Case cases[] = {
        {"square marked", inSquare},
        {"nothing marked", [](uint32_t, uint32_t) { return false; }},
        {"everything marked", [](uint32_t, uint32_t) { return true; }},
    };
    SeparableSSS sss(device(), size, size, fullScreenQuad());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Colour> pixels = scatter(sss, c.marked);
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x) {
                const Colour& after = pixels[y * size + x];
                const Colour before = checker(x, y);
                if (!c.marked(x, y)) {
                    ASSERT_EQ(after, before) << "unmarked pixel changed at " << x << ", " << y;
                    continue;
                }
                ASSERT_EQ(after[3], before[3]) << "alpha at " << x << ", " << y;
                // Marked pixels away from the mask's edge mix with their neighbours.
                const bool inner = x >= 3 && y >= 3 && x + 3 < size && y + 3 < size &&
                                   c.marked(x - 3, y) && c.marked(x + 3, y) && c.marked(x, y - 3) &&
                                   c.marked(x, y + 3);
                // The bounds come first in the condition because x - 3 would wrap around for an
                // unsigned x below 3. For the square, inner pixels run from 19 to 44 on each axis.
                if (inner) {
                    // An even mix of black and white is 0.5; an untouched pixel would still be 0
                    // or 1 and fail.
                    ASSERT_GT(after[0], 0.2f) << x << ", " << y;
                    ASSERT_LT(after[0], 0.8f) << x << ", " << y;
                    ASSERT_NEAR(after[0] + after[2], 1.0f, 1e-2f) << x << ", " << y;
                }
            }
        // The intermediate image must be zero outside the mask, which shows that the first blur
        // pass was held back there too and not just the final write.
        const std::vector<Colour> blurred = read(sss.blurTarget);
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x) {
                if (!c.marked(x, y)) {
                    ASSERT_EQ(blurred[y * size + x], (Colour{0, 0, 0, 0}))
                        << "blur target outside the mask at " << x << ", " << y;
                }
            }
    }
}

TEST_F(SeparableSSSTest, ResizeRecreatesTheTargetsAndThePassesAreTimedByName) {
    // Starts with a small, uneven size so that a resize that did nothing would be noticed.
    SeparableSSS sss(device(), 16, 8, fullScreenQuad());
    EXPECT_EQ(sss.blurTarget.width, 16u);
    sss.resize(size, size);
    EXPECT_EQ(sss.blurTarget.width, size);
    EXPECT_EQ(sss.stencilBuffer.width, size);
    EXPECT_NE(sss.stencilBuffer.depthStencilView, nullptr);

    PassProfiler profiler(device().device.get(), context().immediateContext.get(),
                          ProfilingMode::Synchronous);
    context().profiler = &profiler;
    profiler.beginFrame();
    scatter(sss, inSquare);
    profiler.endFrame();
    // The profiler is local to this test, so the context must let go of it first.
    context().profiler = nullptr;
    const PassTime* pass = profiler.latestFrame().find("subsurface scattering");
    ASSERT_NE(pass, nullptr);
    EXPECT_GT(pass->milliseconds, 0.0);
}

} // namespace
} // namespace Vantor::Testing
