// Ambient occlusion on the real driver: G-buffers of planes seen from a camera at the origin,
// the blurred occlusion read back; the light pass's switches; a random-vector texture that
// cannot be made.

#include "view_gbuffer.h"

#include "effects/ssao.h"
#include "graphics/pass_profiler.h"
#include "support/render_read_back.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace Vantor::Testing {
namespace {

constexpr uint32_t size = EffectGpuTest::size;

// The view-space points p with dot(normal, p) = offset, facing the camera.
struct Plane {
    float3 normal;
    float offset;
};

struct Hit {
    float z;
    float3 normal;
};

class SSAOTest : public ViewGpuTest {
protected:
    void TearDown() override {
        if (!expectedErrors) {
            ViewGpuTest::TearDown();
            return;
        }
        expectNoGlError(context().immediateContext.get());
        EXPECT_EQ(application.loggedErrors(), *expectedErrors);
    }

    // The nearest of `planes` along each pixel's ray; nothing (the sky) beyond the far plane.
    std::optional<Hit> hitAt(const std::vector<Plane>& planes, uint32_t x, uint32_t y) const {
        const float3 ray = viewRay(x, y);
        std::optional<Hit> nearest;
        for (const Plane& plane : planes) {
            const float along = dot(plane.normal, ray);
            if (along >= 0.0f)
                continue;
            const float z = plane.offset / along;
            if (z > 0.0f && z < farZ && (!nearest || z < nearest->z))
                nearest = Hit{z, plane.normal};
        }
        return nearest;
    }

    static float dot(float3 a, float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

    // The occlusion of a G-buffer showing `planes`, one value a pixel; `bumped` tilts the
    // normals the G-buffer holds, as a normal map does.
    std::vector<float> occlusionOf(SSAO& ssao, const std::vector<Plane>& planes,
                                   bool bumped = false) {
        const auto normals = image(size, size, [&](uint32_t x, uint32_t y) -> Colour {
            const std::optional<Hit> hit = hitAt(planes, x, y);
            if (!hit)
                return {0, 0, 0, 0};
            float3 n = hit->normal;
            if (bumped) {
                // Rows of bumps tilted half a radian up and down.
                const float tilt = (y / 2) % 2 ? 0.5f : -0.5f;
                n = {n.x, n.y * std::cos(tilt) - n.z * std::sin(tilt),
                     n.y * std::sin(tilt) + n.z * std::cos(tilt)};
            }
            const float2 e = encodeOctahedral(n);
            return {e.x, e.y, 0.5f, 0.0f};
        });
        const auto depths = depthImage([&](uint32_t x, uint32_t y) {
            const std::optional<Hit> hit = hitAt(planes, x, y);
            return hit ? depthOf(hit->z) : 1.0f;
        });
        EXPECT_NE(ssao.render(context(), normals.get(), depths.get()), nullptr);
        std::vector<float> values;
        for (const Colour& c : read(ssao.blurTargetA))
            values.push_back(c[0]);
        return values;
    }

    std::optional<std::vector<std::string>> expectedErrors;
};

float meanOver(const std::vector<float>& values, uint32_t x0, uint32_t x1, uint32_t y0,
               uint32_t y1) {
    float sum = 0.0f;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            sum += values[y * size + x];
    return sum / float((x1 - x0) * (y1 - y0));
}

// Two planes at 45 degrees to the view meet in a concave edge 0.5 ahead along row 32; the lower
// one alone is an open floor.
TEST_F(SSAOTest, CornersDarkenAndOpenSurfacesStayAtOne) {
    const Plane floor{{0, 0.70710678f, -0.70710678f}, -0.35355339f};
    const Plane wall{{0, -0.70710678f, -0.70710678f}, -0.35355339f};
    std::srand(1);
    SSAO ssao(device(), size, size, fullScreenQuad());

    const std::vector<float> corner = occlusionOf(ssao, {floor, wall});
    const float wallAtCorner = meanOver(corner, 8, 56, 28, 32);
    const float floorAtCorner = meanOver(corner, 8, 56, 32, 36);
    EXPECT_LT(wallAtCorner, 0.88f);
    EXPECT_LT(floorAtCorner, 0.88f);
    for (uint32_t y : {0u, 1u, 2u, 3u, 60u, 61u, 62u, 63u})
        for (uint32_t x = 0; x < size; ++x)
            ASSERT_GT(corner[y * size + x], 0.95f) << "away from the edge at " << x << ", " << y;

    for (const bool bumped : {false, true}) {
        SCOPED_TRACE(bumped ? "normal-mapped floor" : "flat floor");
        const std::vector<float> open = occlusionOf(ssao, {floor}, bumped);
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x)
                ASSERT_NEAR(open[y * size + x], 1.0f, 0.05f) << "open at " << x << ", " << y;
    }

    const std::vector<float> sky = occlusionOf(ssao, {});
    for (float value : sky)
        ASSERT_EQ(value, 1.0f) << "the sky is never occluded";
}

// The blur's packed images hold four pixels of a row a texel: a quarter of the width, rounded
// up.
TEST_F(SSAOTest, TargetsAreHalfAndFullSizeWithTheTexelOfTheFullSize) {
    struct Case {
        uint32_t width, height, aoWidth, aoHeight, packedWidth;
    };
    SSAO ssao(device(), size, size, fullScreenQuad());
    EXPECT_EQ(ssao.blurIterations, 8u);
    for (const Case& c : {Case{1920, 1080, 960, 540, 480}, Case{1281, 721, 640, 360, 321},
                          Case{64, 64, 32, 32, 16}, Case{1, 1, 1, 1, 1}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ssao.resize(c.width, c.height);
        EXPECT_EQ(ssao.aoTarget.width, c.aoWidth);
        EXPECT_EQ(ssao.aoTarget.height, c.aoHeight);
        for (const RenderTexture* target : {&ssao.upsampledTarget, &ssao.blurTargetA}) {
            EXPECT_EQ(target->width, c.width);
            EXPECT_EQ(target->height, c.height);
            EXPECT_NE(target->renderTargetView, nullptr);
        }
        for (const RenderTexture* target : {&ssao.packedTargets[0], &ssao.packedTargets[1],
                                            &ssao.maskTargets[0], &ssao.maskTargets[1]}) {
            EXPECT_EQ(target->width, c.packedWidth);
            EXPECT_EQ(target->height, c.height);
            EXPECT_NE(target->renderTargetView, nullptr);
        }
        EXPECT_EQ(ssao.blurConstants.data.texelSize.x, 1.0f / float(c.width));
        EXPECT_EQ(ssao.blurConstants.data.texelSize.y, 1.0f / float(c.height));
    }
}

// A device call that fails leaves the effect without random vectors: it logs why and computes
// nothing, and the light pass falls back to no occlusion.
TEST_F(SSAOTest, RandomVectorTextureThatCannotBeCreatedIsLoggedAndTheEffectSkipped) {
    SSAO ssao(device(), size, size, fullScreenQuad());
    ASSERT_TRUE(ssao.canCompute());
    ComPtr<ID3D11Device> realDevice = std::move(device().device);
    ssao.buildRandomVectorTexture();
    device().device = std::move(realDevice);
    expectedErrors = {{"Failed to create 2D texture.",
                       "GraphicsDevice: no device; initialize has not succeeded",
                       "Failed to create SSAO random vector texture."}};

    EXPECT_EQ(ssao.randomVectorTexture, nullptr);
    EXPECT_FALSE(ssao.canCompute());
    PassProfiler profiler(device().device.get(), context().immediateContext.get(),
                          ProfilingMode::Synchronous);
    context().profiler = &profiler;
    profiler.beginFrame();
    const auto normals = image(size, size, [](uint32_t, uint32_t) { return grey(0.0f); });
    EXPECT_EQ(ssao.render(context(), normals.get(), normals.get()), nullptr);
    profiler.endFrame();
    context().profiler = nullptr;
    EXPECT_TRUE(profiler.latestFrame().passes().empty());
}

// Occlusion runs in camera views with ambient light on, under its own name; never without
// ambient light, and never in probe faces.
TEST_F(SSAOTest, LightPassComputesOcclusionOnlyForTheAmbientLightOfCameraViews) {
    struct Case {
        bool ambientLight;
        uint32_t viewKind;
        bool computed;
    };
    NoContentScene scene;
    scene.cameras.push_back(&camera);
    const RenderTexture readTarget(device(), size, size, DXGI_FORMAT_R32G32B32A32_FLOAT);
    for (const Case& c :
         {Case{true, RenderView::cameraView, true}, Case{false, RenderView::cameraView, false},
          Case{true, RenderView::probeFaceView, false}}) {
        SCOPED_TRACE(std::string(c.ambientLight ? "ambient on" : "ambient off") + ", view kind " +
                     std::to_string(c.viewKind));
        application.settings.enableAmbientLight = c.ambientLight;
        application.settings.enableAmbientOcclusion = true;
        Renderer renderer(device(), application.settings);
        ASSERT_NE(renderer.lightPass.ambientOcclusion, nullptr);
        PassProfiler profiler(device().device.get(), context().immediateContext.get(),
                              ProfilingMode::Synchronous);
        context().profiler = &profiler;
        profiler.beginFrame();
        renderAndReadBack(device(), renderer, camera, scene, readTarget, c.viewKind);
        profiler.endFrame();
        context().profiler = nullptr;
        EXPECT_EQ(profiler.latestFrame().find("ambient occlusion") != nullptr, c.computed);

        renderer.lightPass.setAmbientOcclusion(false);
        EXPECT_EQ(renderer.lightPass.ambientOcclusion, nullptr);
    }
}

} // namespace
} // namespace Vantor::Testing
