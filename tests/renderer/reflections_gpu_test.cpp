// Screen-space reflections through the real renderer: a mirror floor below a red box, seen from
// low over the floor, in both reflection modes.

#include "effects/hi_z_cone_traced_ssr.h"
#include "effects/sslr.h"
#include "renderer/light_pass.h"
#include "renderer_fixture.h"
#include "support/refusing_device.h"

#include <algorithm>
#include <string>

namespace Vantor::Testing {
namespace {

// Renders a small scene with reflections off and in each mode, and compares pixels at chosen world
// positions. Mode 1 traces through a depth pyramid, mode 2 is the linear variant. The image in
// mode 0 is the reference: what differs from it was added by reflections. Other tests build the
// effects directly or through LightPass to check their mip counts, sizes and constants. The mode
// lives in the shared settings, so a test sets it before the renderer is made.
constexpr int32_t reflectionModes[] = {1, 2};

class ReflectionTest : public RendererTest {
protected:
    void SetUp() override {
        // The base fixture has to be set up first, since the line below changes the application's
        // settings.
        RendererTest::SetUp();
        // Reflections run with the ambient light, in camera views.
        application.settings.enableAmbientLight = true;
    }

    // A floor with its top at y = 0, of this roughness and this albedo, reflecting everything
    // (white specular colour); a red box standing on it, its front face at z = 1.5; a grey wall
    // behind it, for the rays that pass the box to find; a light from behind the camera.
    void buildScene(uint8_t roughness, float floorAlbedo = 0.0f) {
        // The floor is added first and so stays boxes.front(), which the roughness test relies on
        // to change it later. With the default albedo of 0 it has no diffuse colour, so what it
        // shows comes from reflection.
        TestBox& floor = addBox({0, -0.5f, 0}, {40, 1, 40}, programs->gBuffer);
        floor.setTint({floorAlbedo, floorAlbedo, floorAlbedo, 1});
        TextureCache& cache = device().textureCache();
        floor.pixelTextures()[1] = cache.getColorTexture(255, 255, 255);
        floor.pixelTextures()[2] = cache.getColorTexture(roughness, roughness, roughness);
        addBox({0, 0.5f, 2}, {1, 1, 1}, programs->gBuffer).matte(device(), {1, 0, 0, 1});
        addBox({0, 2, 6}, {40, 6, 0.2f}, programs->gBuffer).matte(device(), {0.3f, 0.3f, 0.3f, 1});
        addLight(LightType::Directional, {0, 0, 0}, {0, -0.5f, 1}, {2, 2, 2, 1});
        // A test that wants another view must call look() after buildScene.
        lookLow();
    }

    // Low over the floor, towards the box.
    void lookLow() { look({0, 0.6f, -3}, {0, 0.2f, 2}); }

    std::vector<Colour> renderInMode(int32_t mode) {
        application.settings.enableScreenSpaceReflections = mode;
        // Dropping the renderer makes render() build a new one, so nothing from the previous mode
        // is carried into this image.
        renderer.reset();
        return render();
    }

    // Where the floor shows a point of the box's front face: the point mirrored below the floor.
    static float3 mirrored(float3 p) { return {p.x, -p.y, p.z}; }
    // The amount by which red exceeds the stronger of the other channels. Grey gives 0 however
    // bright it is, so light reflected from the wall does not count as the box.
    static float red(const Colour& c) { return c[0] - std::max(c[1], c[2]); }
};

TEST_F(ReflectionTest, SmoothFloorShowsTheBoxAtItsMirroredPositionOnly) {
    buildScene(0);
    const float3 faceCentre{0, 0.5f, 1.5f};
    // One unit past the box's side at x = 0.5: the reflection there shows the grey wall and must
    // not be red.
    const float3 besideTheBox{1.5f, 0.5f, 1.5f};
    const std::vector<Colour> none = renderInMode(0);
    EXPECT_LT(red(at(none, mirrored(faceCentre))), 0.01f) << "no reflection in mode 0";
    const float boxRed = red(at(none, faceCentre));
    // Without a lit box the comparisons with boxRed below would prove nothing.
    ASSERT_GT(boxRed, 0.2f);
    for (int32_t mode : reflectionModes) {
        const std::vector<Colour> pixels = renderInMode(mode);
        EXPECT_GT(red(at(pixels, mirrored(faceCentre))), 0.5f * boxRed) << "mode " << mode;
        EXPECT_LT(red(at(pixels, mirrored(besideTheBox))), 0.01f) << "mode " << mode;
        EXPECT_NEAR(red(at(pixels, faceCentre)), boxRed, 1e-3f) << "the box itself";
    }
}

TEST_F(ReflectionTest, RoughFloorReflectsWiderAndDimmer) {
    const float3 centre = mirrored({0, 0.5f, 1.5f});
    // The box ends at x = 0.5, so red at 0.62 can only come from a reflection that spreads.
    const float3 pastTheEdge = mirrored({0.62f, 0.5f, 1.5f});
    buildScene(0);
    std::vector<std::vector<Colour>> smooth;
    for (int32_t mode : reflectionModes)
        smooth.push_back(renderInMode(mode));
    // Just the floor's roughness changes, after both smooth images have been taken; the rest of
    // the scene stays as it was.
    boxes.front()->pixelTextures()[2] = device().textureCache().getColorTexture(150, 150, 150);
    for (size_t i = 0; i < std::size(reflectionModes); ++i) {
        const std::vector<Colour> rough = renderInMode(reflectionModes[i]);
        // The same reflected light is spread over a wider area, so the middle loses at least a
        // fifth while the pixel past the edge gains.
        EXPECT_LT(red(at(rough, centre)), 0.8f * red(at(smooth[i], centre)))
            << "mode " << reflectionModes[i];
        EXPECT_GT(red(at(rough, pastTheEdge)), red(at(smooth[i], pastTheEdge)) + 0.005f)
            << "mode " << reflectionModes[i];
    }
}

// Looking down at a grey mirror floor with the box out of sight: every ray leaves the screen,
// and none may bring back what lies at the screen's edge.
TEST_F(ReflectionTest, RaysLeavingTheScreenAddNothing) {
    // The grey albedo gives the floor a visible colour of its own, so that an error in either
    // direction would show against it.
    buildScene(0, 0.5f);
    look({0, 3, -6}, {0, 0, -3});
    const std::vector<Colour> none = renderInMode(0);
    ASSERT_GT(brightness(at(none, {0, 0, -3})), 0.05f);
    for (int32_t mode : reflectionModes) {
        const std::vector<Colour> pixels = renderInMode(mode);
        float largest = 0;
        // The whole image is compared, since a wrong sample from the screen's edge could turn up
        // anywhere.
        for (size_t i = 0; i < pixels.size(); ++i)
            for (int c = 0; c < 3; ++c)
                largest = std::max(largest, std::abs(pixels[i][c] - none[i][c]));
        EXPECT_LT(largest, 1e-3f) << "mode " << mode;
    }
}

TEST_F(ReflectionTest, LightPassBuildsTheEffectOfItsModeAndResizesIt) {
    const FullScreenQuad quad(device());
    LightPass pass(device(), application.settings, size, size, quad);
    struct Case {
        int32_t setting;
        bool hierarchical, linear;
    };
    // 0 gives no effect, 1 the hierarchical one and other values the linear one, including -1,
    // which becomes a huge number when cast to unsigned. One pass goes through all cases, so each
    // change must also remove the previous effect. The last case is 1 because the checks below
    // need the hierarchical effect.
    const Case cases[] = {{1, true, false}, {7, false, true},  {0, false, false},
                          {2, false, true}, {-1, false, true}, {1, true, false}};
    for (const Case& c : cases) {
        pass.setReflectionMode(static_cast<uint32_t>(c.setting));
        EXPECT_EQ(pass.hierarchicalDepthReflections() != nullptr, c.hierarchical) << c.setting;
        EXPECT_EQ(pass.coneTracedReflectionEffect() != nullptr, c.linear) << c.setting;
    }
    // Odd sizes show the rounding: 75 halves to 37, 18, 9, 4, 2 and 1, which makes 7 levels, and
    // the half chain starts at 37 by 16 and has 6.
    pass.resize(75, 33);
    const HiZConeTracedSSR& hiZ = *pass.hierarchicalDepthReflections();
    EXPECT_TRUE(hiZ.canRender());
    EXPECT_EQ(hiZ.viewports.size(), 7u);
    for (const MipRenderTexture* pyramid : {&hiZ.hiZBuffer, &hiZ.colourChain, &hiZ.visibilityChain})
        EXPECT_EQ(pyramid->mipCount, 7u);
    EXPECT_EQ(hiZ.halfChain.width, 37u);
    EXPECT_EQ(hiZ.halfChain.height, 16u);
    EXPECT_EQ(hiZ.halfChain.mipCount, 6u) << "one level for each blur step";
    EXPECT_EQ(hiZ.constants.data.mipCount, 7);
}

TEST_F(ReflectionTest, FullHdPyramidsHaveElevenLevelsAndTheHalfChainTen) {
    const FullScreenQuad quad(device());
    // 1920 halves ten times before it reaches 1, so there are 11 levels, and starting from 960
    // there are 10.
    const HiZConeTracedSSR hiZ(device(), 1920, 1080, quad);
    ASSERT_TRUE(hiZ.canRender());
    EXPECT_EQ(hiZ.hiZBuffer.mipCount, 11u);
    EXPECT_EQ(hiZ.viewports.size(), 11u);
    EXPECT_EQ(hiZ.halfChain.width, 960u);
    EXPECT_EQ(hiZ.halfChain.height, 540u);
    EXPECT_EQ(hiZ.halfChain.mipCount, 10u);
    const SSLR sslr(device(), 1920, 1080, quad);
    EXPECT_EQ(sslr.colourChain.mipCount, 11u);
    EXPECT_EQ(sslr.constants.data.mipCount, 11.0f);
    EXPECT_EQ(sslr.halfChain.mipCount, 10u);
}

TEST_F(ReflectionTest, LinearVariantKeepsTheFirstCamerasFarDistanceAsItsLongestRay) {
    buildScene(0);
    renderInMode(2);
    // The reference stays valid because the test goes on with render() alone; renderInMode would
    // destroy the renderer that owns the effect.
    const SSLR& sslr = *renderer->lightPass.coneTracedReflectionEffect();
    EXPECT_EQ(sslr.constants.data.maxDistance, 100.0f);
    EXPECT_EQ(sslr.constants.data.nearPlane, 0.1f);
    // Both planes change, so one further frame shows which constants follow the camera: the far
    // plane drops from 100 to 50 but the longest ray stays at 100.
    camera.setProjection(float(M_PI) / 4, float(size), float(size), 0.2f, 50.0f);
    lookLow();
    render();
    EXPECT_EQ(sslr.constants.data.maxDistance, 100.0f) << "kept";
    EXPECT_EQ(sslr.constants.data.nearPlane, 0.2f) << "followed";
}

// A pyramid that cannot be created is logged and leaves that view without reflections.
TEST_F(ReflectionTest, RefusedPyramidIsLoggedAndTheViewDrawnWithoutReflections) {
    buildScene(0);
    const std::vector<Colour> none = renderInMode(0);
    struct Case {
        int32_t mode;
        // Picks out the texture to refuse by its description. For mode 2 that is a half-float
        // colour texture without flags whose MipLevels of 0 asks Direct3D for the full chain.
        RefusingDevice::Refuse2D refuse;
    };
    const Case cases[] = {
        {1, [](const D3D11_TEXTURE2D_DESC& d) { return d.Format == DXGI_FORMAT_R32G32_FLOAT; }},
        {2,
         [](const D3D11_TEXTURE2D_DESC& d) {
             return d.MipLevels == 0 && d.MiscFlags == 0 &&
                    d.Format == DXGI_FORMAT_R16G16B16A16_FLOAT;
         }},
    };
    for (const Case& c : cases) {
        // Set directly rather than through renderInMode, which would throw away the renderer built
        // with the refusing device.
        application.settings.enableScreenSpaceReflections = c.mode;
        const size_t errorsBefore = application.loggedErrors().size();
        const ComPtr<ID3D11Device> real = device().device;
        device().device = ComPtr<ID3D11Device>::attach(new RefusingDevice(real, false, c.refuse));
        renderer = std::make_unique<Renderer>(device(), application.settings);
        // The real device is put back before drawing, so the failure is limited to what the
        // constructor creates.
        device().device = real;
        const std::vector<std::string> errors = application.loggedErrors();
        // The log keeps growing over the cases, so only the entries after the earlier count belong
        // to this one.
        const std::vector<std::string> added(errors.begin() + std::ptrdiff_t(errorsBefore),
                                             errors.end());
        EXPECT_NE(std::ranges::find(added, "Failed to create render texture buffer."), added.end())
            << "mode " << c.mode;
        const std::vector<Colour> pixels = render();
        EXPECT_EQ(application.loggedErrors().size(), errors.size()) << "drawing logs nothing";
        // Both the place of the missing reflection and the box itself must match the image of mode
        // 0.
        for (const float3 point : {mirrored({0, 0.5f, 1.5f}), float3{0, 0.5f, 1.5f}})
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(at(pixels, point)[i], at(none, point)[i], 1e-4f) << "mode " << c.mode;
    }
}

} // namespace
} // namespace Vantor::Testing
