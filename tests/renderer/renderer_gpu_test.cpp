// Small scenes rendered headless through the whole view: G-buffer, light pass, forward pass,
// with pixels read back from the composited light-accumulation target.

#include "renderer/renderer_fixture.h"

#include "graphics/texture_cache.h"
#include "renderer/light_bounds.h"
#include "renderer/renderer_constants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace Vantor::Testing {
namespace {

TEST_F(RendererTest, PointLightBrightensTheFacingSideAndEndsAtItsRange) {
    look({4, 3, -6}, {0, 0, 0});
    addBox({0, 0, 0}, {2, 2, 2}, programs->gBuffer);
    LightComponent& light = addLight(LightType::Point, {4, 0, 0}, {}, {20, 20, 20, 20}, 10.0f);

    std::vector<Colour> pixels = render();
    const Colour facing = at(pixels, {1, 0, 0}); // the +x side, toward the light
    const Colour away = at(pixels, {0, 0, -1});  // the -z side, edge-on to the light
    EXPECT_GT(brightness(facing), 0.5f);
    EXPECT_GT(brightness(facing), 10 * brightness(away) + 0.1f);

    light.range = 2.5f; // the box's near face is 3 away
    pixels = render();
    EXPECT_LT(brightness(at(pixels, {1, 0, 0})), 1e-3f);
}

TEST_F(RendererTest, SpotLightLightsInsideItsConeOnly) {
    look({0, 10, 0}, {0, 0, 0}, {0, 0, 1});
    addBox({0, -1, 0}, {20, 0.2f, 20}, programs->gBuffer);
    LightComponent& spot = addLight(LightType::Spot, {0, 5, 0}, {0, -1, 0}, {30, 30, 30, 30});
    spot.outerAngle = 0.7f; // about 40 degrees across
    spot.innerAngle = 0.35f;

    const std::vector<Colour> pixels = render();
    EXPECT_GT(brightness(at(pixels, {0, -0.9f, 0})), 0.3f);
    EXPECT_GT(brightness(at(pixels, {0, -0.9f, 0})), brightness(at(pixels, {1.9f, -0.9f, 0})));
    EXPECT_LT(brightness(at(pixels, {3.5f, -0.9f, 0})), 1e-3f);
}

// Unshadowed lights are shaded together when they reach most of the view, up to a draw's worth at
// a time and kinds mixed, and one by one inside their own rectangle when they reach a corner of
// it; either way the picture is the sum of what each light adds alone.
TEST_F(RendererTest, LightsSharingPassesAddUpToWhatEachAddsAlone) {
    look({0, 10, 0}, {0, 0, 0}, {0, 0, 1});
    addBox({0, -1, 0}, {20, 0.2f, 20}, programs->gBuffer);
    std::vector<LightComponent*> all;
    for (int i = 0; i < 10; ++i) // more than one shared pass holds, all reaching the whole view
        all.push_back(&addLight(LightType::Point, {float(i % 5) - 2, 1, float(i / 5) * 2 - 1}, {},
                                {0.3f, 0.2f * float(i % 3), 0.1f, 1}, 40));
    LightComponent& corner =
        addLight(LightType::Point, {2.5f, -0.5f, 2.5f}, {}, {3, 3, 3, 1}, 1.5f);
    all.push_back(&corner);
    all.push_back(&addLight(LightType::Point, {-2.5f, -0.5f, -2.5f}, {}, {0, 3, 3, 1}, 1.5f));
    std::vector<LightComponent*> spots;
    for (float x : {-2.0f, 2.0f}) {
        LightComponent& spot = addLight(LightType::Spot, {x, 3, 0}, {0, -1, 0}, {4, 3, 2, 1}, 30);
        spot.outerAngle = 0.7f;
        spot.innerAngle = 0.35f;
        spot.falloff = x > 0 ? 2.0f : 1.0f;
        all.push_back(&spot);
        spots.push_back(&spot);
    }
    // A directional light shares a draw with points; its direction is not of unit length.
    all.push_back(&addLight(LightType::Directional, {}, {0.5f, -2, 0.5f}, {0.2f, 0.3f, 0.4f, 1}));
    std::vector<int32_t> types;
    for (const LightComponent* light : all)
        types.push_back(light->lightType);

    // Two spot lights share a draw of their own; a lone one joins the first draw of the others.
    std::vector<Colour> cornerAlone;
    for (const bool bothSpots : {true, false}) {
        SCOPED_TRACE(bothSpots ? "two spot lights" : "one spot light");
        const auto shown = [&](size_t i) { return bothSpots || all[i] != spots.back(); };
        for (size_t i = 0; i < all.size(); ++i)
            all[i]->lightType = shown(i) ? types[i] : LightType::Undefined;
        const std::vector<Colour> together = render();
        std::vector<Colour> sum(together.size(), Colour{});
        for (size_t alone = 0; alone < all.size(); ++alone) {
            if (!shown(alone))
                continue;
            // A light of no known type is not drawn at all.
            for (size_t i = 0; i < all.size(); ++i)
                all[i]->lightType = i == alone ? types[i] : LightType::Undefined;
            const std::vector<Colour> pixels = render();
            for (size_t p = 0; p < pixels.size(); ++p)
                for (int c = 0; c < 3; ++c)
                    sum[p][c] += pixels[p][c];
            if (all[alone] == &corner)
                cornerAlone = pixels;
        }
        EXPECT_GT(brightness(at(together, {0, -0.9f, 0})), 0.2f);
        for (size_t p = 0; p < sum.size(); ++p)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(together[p][c], sum[p][c], 0.01f * sum[p][c] + 2e-3f)
                    << "pixel " << p % size << ", " << p / size << " channel " << c;
    }
    for (size_t i = 0; i < all.size(); ++i)
        all[i]->lightType = types[i];

    // The corner light fades out inside its rectangle: nothing it lights is cut off.
    const D3D11_RECT pixels =
        screenRectOf(*lightReach(viewSpaceLight(corner, camera.view)), camera.projection,
                     camera.nearZ, {0, 0, float(size), float(size), 0, 1});
    ASSERT_FALSE(isEmpty(pixels));
    ASSERT_LT(area(pixels), int64_t{size} * size / 2) << "drawn in a rectangle of its own";
    EXPECT_GT(brightness(at(cornerAlone, {2.5f, -0.9f, 2.5f})), 0.1f);
    for (INT x = pixels.left; x < pixels.right; ++x) {
        for (INT y = pixels.top; y < pixels.bottom; ++y) {
            const bool onTheEdge = x == pixels.left || y == pixels.top || x == pixels.right - 1 ||
                                   y == pixels.bottom - 1;
            if (onTheEdge) {
                EXPECT_LT(brightness(cornerAlone[size_t(y) * size + size_t(x)]), 1e-3f)
                    << x << ", " << y;
            }
        }
    }
}

// With ambient light on and every light unshadowed, wide and in one list, the ambient pass shades
// the lights itself and writes no light terms; the picture is the one the lights' own pass and
// the ambient pass make together.
TEST_F(RendererTest, LightsShadedInTheAmbientPassAddWhatTheirOwnPassAdds) {
    application.settings.enableAmbientLight = true;
    application.settings.enableSubsurfaceScattering = false;
    look({0, 10, 0}, {0, 0, 0}, {0, 0, 1});
    TestBox& floor = addBox({0, -1, 0}, {20, 0.2f, 20}, programs->gBuffer);
    // Glossy, for the specular term to show as well as the diffuse.
    floor.pixelTextures()[1] = device().textureCache().getWhiteTexture();
    floor.pixelTextures()[2] = device().textureCache().getGreyTexture(0.3f);
    addLight(LightType::Point, {1, 1, 0}, {}, {0.6f, 0.4f, 0.2f, 1}, 40);
    // Wide enough to reach most of the view, like the others.
    LightComponent& spot = addLight(LightType::Spot, {-2, 3, 0}, {0, -1, 0}, {4, 3, 2, 1}, 30);
    spot.outerAngle = 2.4f;
    spot.innerAngle = 0.5f;
    addLight(LightType::Directional, {}, {0.5f, -2, 0.5f}, {0.2f, 0.3f, 0.4f, 1});

    const auto [separate, folded] = renderSeparateAndInTheAmbientPass();
    EXPECT_GT(brightness(at(folded, {-2, -0.9f, 0})), 0.5f) << "inside the spot light's cone";
    expectSamePicture(folded, separate);
}

TEST_F(RendererTest, LightAndMaterialColoursComeThrough) {
    addBox({0, 0, 0}, {2, 2, 2}, programs->gBuffer).matte(device(), {0, 1, 1, 1});
    addLight(LightType::Directional, {}, {0, 0, 1}, {4, 4, 0, 1});
    const Colour lit = at(render(), {0, 0, -1});
    EXPECT_LT(lit[0], 1e-3f) << "the material takes no red";
    EXPECT_GT(lit[1], 0.5f) << "green light on a green material";
    EXPECT_LT(lit[2], 1e-2f) << "no blue in the light";
}

TEST_F(RendererTest, OpaqueGeometryHidesWhatIsBehindIt) {
    addBox({0, 0, 2}, {3, 3, 1}, programs->gBuffer).matte(device(), {0, 1, 0, 1});
    addBox({0, 0, 0}, {1, 1, 1}, programs->gBuffer).matte(device(), {1, 0, 0, 1});
    addLight(LightType::Directional, {}, {0, 0, 1}, {4, 4, 4, 1});
    const std::vector<Colour> pixels = render();
    const Colour centre = at(pixels, {0, 0, -0.5f});
    EXPECT_GT(centre[0], 0.5f);
    EXPECT_LT(centre[1], 1e-2f) << "the green box is hidden";
    EXPECT_GT(at(pixels, {1.2f, 1.2f, 1.5f})[1], 0.5f) << "but shows around the red one";
}

TEST_F(RendererTest, TransparentForwardBoxBlendsOverTheOpaqueOne) {
    addBox({0, 0, 2}, {3, 3, 1}, programs->gBuffer).matte(device(), {0, 1, 0, 1});
    TestBox& glass = addBox({0, 0, 0}, {1, 1, 1}, programs->forwardBackFaces, false);
    glass.materialGroups[0].programs.push_back(&programs->forwardFrontFaces);
    glass.setTint({1, 0, 0, 0.5f});
    addLight(LightType::Directional, {}, {0, 0, 1}, {4, 4, 4, 1});
    const Colour centre = at(render(), {0, 0, -0.5f});
    EXPECT_GT(centre[0], 0.2f) << "red from the glass";
    EXPECT_GT(centre[1], 0.1f) << "green through it";

    application.settings.enableForwardRendering = false;
    renderer.reset();
    const Colour withoutForward = at(render(), {0, 0, -0.5f});
    EXPECT_LT(withoutForward[0], 1e-3f);
}

TEST_F(RendererTest, AlphaClipCutsHolesWhereTheTextureIsTransparent) {
    // Opaque on the left texel, transparent on the right one.
    const auto halfCut = texture(device(), 2, {0xFFFFFFFF, 0x00FFFFFF});
    addBox({0, 0, 0}, {2, 2, 2}, programs->alphaClipGBuffer).setDiffuse(halfCut.get());
    addLight(LightType::Directional, {}, {0, 0, 1}, {4, 4, 4, 1});
    const std::vector<Colour> pixels = render();
    const Colour left = at(pixels, {-0.6f, 0, -1});
    const Colour right = at(pixels, {0.6f, 0, -1});
    // One side of the front face is cut away: through it shows the back face, facing away from
    // the light, or nothing.
    EXPECT_GT(std::max(brightness(left), brightness(right)), 0.5f);
    EXPECT_LT(std::min(brightness(left), brightness(right)), 1e-3f);
}

TEST_F(RendererTest, NormalMapChangesTheShading) {
    // RGBA bytes in memory: a flat normal, and one turned along the surface.
    const auto flat = texture(device(), 1, {0xFFFF8080});
    const auto turned = texture(device(), 1, {0xFF8080FF});
    TestBox& box =
        addBox({0, 0, 0}, {2, 2, 2}, programs->normalMapGBuffer).matte(device(), {1, 1, 1, 1});
    box.pixelTextures().push_back({flat.get(), 2});
    addLight(LightType::Directional, {}, {0, 0, 1}, {4, 4, 4, 1});
    EXPECT_GT(brightness(at(render(), {0, 0, -1})), 2.0f) << "facing the light";
    box.pixelTextures()[3].view = turned.get();
    EXPECT_LT(brightness(at(render(), {0, 0, -1})), 0.05f) << "edge-on to the light";
}

TEST_F(RendererTest, SpecularRoughnessAndEmissiveComeFromTheirTextureSlots) {
    TextureCache& cache = device().textureCache();
    TestBox& box = addBox({0, 0, 0}, {2, 2, 2}, programs->gBuffer).matte(device(), {0, 0, 0, 1});
    LightComponent& light = addLight(LightType::Directional, {}, {0, 0, 1}, {4, 4, 4, 1});
    const float3 faceCentre{0, 0, -1}; // lit and seen head-on: the peak of the highlight
    EXPECT_LT(brightness(at(render(), faceCentre)), 1e-3f) << "black diffuse, black specular";

    box.pixelTextures()[1] = cache.getWhiteTexture();
    box.pixelTextures()[2] = cache.getGreyTexture(0.2f);
    const float sharp = brightness(at(render(), faceCentre));
    box.pixelTextures()[2] = cache.getGreyTexture(1.0f);
    const float rough = brightness(at(render(), faceCentre));
    EXPECT_GT(rough, 0.1f);
    EXPECT_GT(sharp, 10 * rough) << "a smooth surface concentrates the highlight";

    // Emissive light needs no light source; slot 3 (the normal map) is not read by this program.
    light.colour = {0, 0, 0, 0};
    box.pixelTextures().push_back(cache.getTexture(DefaultTextures::normal, false));
    box.pixelTextures().push_back(cache.getColorTexture(0, 255, 0));
    const Colour glow = at(render(), faceCentre);
    EXPECT_NEAR(glow[1], 1.0f, 0.01f);
    EXPECT_LT(glow[0] + glow[2], 1e-3f);

    // Row 2 emission glows in the diffuse colour.
    box.pixelTextures().pop_back();
    box.setTint({1, 0, 0, 1});
    box.materialGroups[0].materialConstants[2] = {3, 3, 3, 0};
    const Colour red = at(render(), faceCentre);
    EXPECT_NEAR(red[0], 3.0f, 0.05f);
    EXPECT_LT(red[1] + red[2], 1e-3f);
}

TEST_F(RendererTest, SkinnedModelMovesWithItsPalette) {
    addBox({0, 0, 0}, {1, 1, 1}, programs->skinnedNormalMapGBuffer, true, PassMask::localProbes,
           true)
        .pixelTextures()
        .push_back({white.get(), 1});
    // A white normal map reads as (1, 1, 1): tilted, but still toward the light.
    addLight(LightType::Directional, {}, {0, 0, 1}, {4, 4, 4, 1});
    EXPECT_GT(brightness(at(render(), {0, 0, -0.5f})), 0.3f) << "bind pose without animation";

    AnimationComponent animation;
    animation.boneTransforms = {Matrix3x4::translation(1.2f, 0, 0)};
    scene.entityManager.attachComponent(lastEntity, &animation);
    const std::vector<Colour> moved = render();
    EXPECT_EQ(brightness(at(moved, {0, 0, -0.5f})), 0.0f);
    EXPECT_GT(brightness(at(moved, {1.2f, 0, -0.5f})), 0.3f);
    scene.entityManager.removeComponent(lastEntity, AnimationComponent::bit);
}

TEST_F(RendererTest, AmbientLightReachesCameraViewsOnly) {
    application.settings.enableAmbientLight = true;
    addBox({0, 0, 0}, {2, 2, 2}, programs->gBuffer);
    EXPECT_NEAR(at(render(), {0, 0, -1})[1], 0.1f, 0.01f) << "a tenth of the albedo";
    EXPECT_EQ(brightness(at(render(RenderView::probeFaceView), {0, 0, -1})), 0.0f);
}

TEST_F(RendererTest, PassMaskAndTheDeferredSwitchDecideWhatIsDrawn) {
    addBox({0, 0, 0}, {2, 2, 2}, programs->gBuffer, true, 2); // not in a camera view's mask
    addLight(LightType::Directional, {}, {0, 0, 1}, {4, 4, 4, 1});
    EXPECT_EQ(brightness(at(render(), {0, 0, -1})), 0.0f);

    TestBox& box = addBox({0, 0, 0}, {2, 2, 2}, programs->gBuffer, true, PassMask::allProbes);
    EXPECT_GT(brightness(at(render(), {0, 0, -1})), 0.5f);
    box.materialGroups[0].enabled = false;
    EXPECT_EQ(brightness(at(render(), {0, 0, -1})), 0.0f) << "a disabled group is not drawn";
    box.materialGroups[0].enabled = true;
    EXPECT_GT(brightness(at(render(), {0, 0, -1})), 0.5f);

    // Switched off while running, the deferred pass leaves no picture behind it.
    renderer->setDeferredRendering(false);
    EXPECT_EQ(brightness(at(render(), {0, 0, -1})), 0.0f);
    application.settings.enableDeferredRendering = false;
    renderer.reset();
    EXPECT_EQ(brightness(at(render(), {0, 0, -1})), 0.0f);
}

TEST_F(RendererTest, VelocityFollowsCameraFramesButNotProbeFaces) {
    addBox({0, 0, 0}, {1, 1, 1}, programs->gBuffer);
    TransformComponent& transform = transforms.back();
    render();
    render();
    EXPECT_NEAR(at(velocities(), {0, 0, -0.5f})[0], 0.0f, 1e-4f) << "standing still";

    transform.world = Matrix3x4::translation(0.25f, 0, 0);
    render(RenderView::probeFaceView);
    render();
    const float moved = at(velocities(), {0.25f, 0, -0.5f})[0];
    EXPECT_GT(moved, 0.01f) << "moved right since the last camera frame";
    render();
    EXPECT_NEAR(at(velocities(), {0.25f, 0, -0.5f})[0], 0.0f, 1e-4f);
}

TEST_F(RendererTest, LightPassLoadsEveryProgramAndFollowsItsSwitches) {
    application.settings.enableAmbientOcclusion = true;
    application.settings.enableCascadedShadowMaps = false;
    const FullScreenQuad quad(device());
    for (int32_t mode : {-1, 7}) {
        application.settings.enableScreenSpaceReflections = mode;
        LightPass pass(device(), application.settings, size, size, quad);
        EXPECT_EQ(pass.reflectionMode(), ReflectionMode::ConeTraced) << "setting " << mode;
        for (uint32_t i = 0; i < LightPass::ProgramCount; ++i) {
            const PassProgram& program = pass.program(LightPass::Program(i));
            EXPECT_TRUE(program.vertexShader && program.pixelShader) << "program " << i;
        }
        for (bool spots : {false, true}) {
            for (size_t count = 2; count <= LIGHTS_PER_PASS; ++count) {
                const PassProgram* list = pass.lightListProgram(spots, count);
                ASSERT_NE(list, nullptr) << count << " lights, spots " << spots;
                EXPECT_TRUE(list->vertexShader && list->pixelShader)
                    << count << " lights, spots " << spots;
            }
            EXPECT_EQ(pass.lightListProgram(spots, 1), nullptr) << "one light has its own program";
            EXPECT_EQ(pass.lightListProgram(spots, LIGHTS_PER_PASS + 1), nullptr);
        }
        for (const auto& byProbe : pass.litAmbientPrograms)
            for (const auto& bySpots : byProbe)
                for (const PassProgram& program : bySpots)
                    EXPECT_TRUE(program.hasVertexAndPixelShaders()) << "lights in the ambient pass";
        for (size_t probes = 0; probes <= LOCAL_PROBE_SLOT_COUNT; ++probes) {
            const PassProgram& program = pass.indirectSpecularPrograms[probes];
            EXPECT_TRUE(program.vertexShader && program.pixelShader) << probes << " probes";
        }
        EXPECT_EQ(pass.ambientProgram, &pass.program(LightPass::AmbientWithOcclusion));
        EXPECT_EQ(pass.directionalShadowedProgram, &pass.program(LightPass::DirectionalShadowMap));
        pass.setAmbientOcclusion(false);
        EXPECT_EQ(pass.ambientProgram, &pass.program(LightPass::Ambient));
        EXPECT_EQ(pass.lightProgram(LightType::Undefined, 0), nullptr);
        EXPECT_EQ(pass.lightProgram(4, 0), nullptr);
    }
}

TEST_F(RendererTest, ShadowModeAndTheShadowSwitchesChooseEachLightsProgram) {
    const FullScreenQuad quad(device());
    struct Case {
        bool cascades;
        bool pointShadows;
        int32_t type;
        int32_t shadowMode;
        LightPass::Program expected;
    };
    const Case cases[] = {
        {true, true, LightType::Directional, 1, LightPass::DirectionalCascades},
        {false, true, LightType::Directional, 1, LightPass::DirectionalShadowMap},
        {true, true, LightType::Directional, 0, LightPass::Directional},
        {true, true, LightType::Spot, 1, LightPass::SpotShadowMap},
        {true, true, LightType::Spot, 2, LightPass::Spot},
        {true, true, LightType::Point, 1, LightPass::PointShadowCube},
        {true, false, LightType::Point, 1, LightPass::Point},
    };
    for (const Case& c : cases) {
        application.settings.enableCascadedShadowMaps = c.cascades;
        application.settings.enablePointLightShadows = c.pointShadows;
        const LightPass pass(device(), application.settings, size, size, quad);
        EXPECT_EQ(pass.lightProgram(c.type, c.shadowMode), &pass.program(c.expected))
            << "type " << c.type << ", shadow mode " << c.shadowMode << ", cascades " << c.cascades
            << ", point-light shadows " << c.pointShadows;
    }
}

TEST_F(RendererTest, FrameCompositesTheLastCameraViewOntoTheBackBuffer) {
    addBox({0, 0, 0}, {2, 2, 2}, programs->gBuffer).matte(device(), {1, 1, 1, 1});
    addLight(LightType::Directional, {}, {0, 0, 1}, {4, 4, 4, 1});
    RenderSystem system(device(), application.settings);
    const auto backBufferCentre = [&] {
        ComPtr<ID3D11Resource> resource;
        device().backBufferView->GetResource(resource.put());
        const std::vector<uint8_t> pixels =
            readTexture(device().device.get(), device().context.immediateContext.get(),
                        static_cast<ID3D11Texture2D*>(resource.get()));
        return pixelAt(pixels, size, size / 2, size / 2);
    };
    system.renderFrame(scene, 1.0f / 60.0f);
    EXPECT_GT(backBufferCentre()[0], 100) << "the lit box";

    // Without a camera no view is rendered; the last image is still composited and presented.
    scene.cameras.clear();
    system.renderFrame(scene, 1.0f / 60.0f);
    EXPECT_GT(backBufferCentre()[0], 100);
    EXPECT_TRUE(application.loggedErrors().empty());
}

} // namespace
} // namespace Vantor::Testing
