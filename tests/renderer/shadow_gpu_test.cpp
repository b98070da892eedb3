// Shadows through the whole view: a caster between a light and a floor darkens the floor where
// its shadow falls and nowhere else, for every kind of shadowed light.

#include "renderer/renderer_fixture.h"
#include "renderer/light_space.h"
#include "support/refusing_device.h"

#include <gtest/gtest.h>

#include <string>

namespace Vantor::Testing {
namespace {

// Half the floor box's 0.2 height above its centre at y = -1: -1 + 0.1 = -0.9. It has to follow
// any change to the box added in SetUp, because the points the tests sample are computed from it.
constexpr float floorTop = -0.9f;

// Gives each test a white floor and a default camera. A test adds its casters and a light, works
// out with onFloorBehind where the shadow must land, and compares brightness there.
class ShadowTest : public RendererTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the floor needs the device and the programs.
        RendererTest::SetUp();
        look({0, 12, -4}, {1, 0, 0});
        addBox({0, -1, 0}, {24, 0.2f, 24}, programs->gBuffer)
            .matte(device(), {1, 1, 1, 1})
            .castShadow(programs->shadow);
    }

    TestBox& addCaster(float3 centre, float3 extent, const PassProgram& shadowProgram) {
        return addBox(centre, extent, programs->gBuffer)
            .matte(device(), {1, 1, 1, 1})
            .castShadow(shadowProgram);
    }

    // Where the ray from the light through `point` meets the floor's top.
    static float3 onFloorBehind(const LightComponent& light, float3 point) {
        // A directional light has one direction everywhere, while other lights shine from their
        // position through the point. The vector need not have unit length, since t below is
        // measured in multiples of it.
        const float3 along = light.lightType == LightType::Directional
                                 ? light.direction
                                 : point - light.position;
        // The light must not run level, or this divides by zero. For a light at (-4, 5, 0) and the
        // point (0, 1, 0), along is (4, -4, 0), t is -1.9 / -4 = 0.475 and the hit is (1.9, -0.9,
        // 0).
        const float t = (floorTop - point.y) / along.y;
        return point + along * t;
    }

    // The brightness at each point with the light's shadow and without it.
    std::vector<std::pair<float, float>> withAndWithoutShadow(LightComponent& light,
                                                              std::vector<float3> points) {
        std::vector<std::pair<float, float>> result(points.size());
        // Only shadowMode differs between the two frames, so a difference in brightness comes from
        // the shadow alone. The light is left with shadowMode 0 afterwards.
        light.shadowMode = 1;
        const std::vector<Colour> shadowed = render();
        light.shadowMode = 0;
        const std::vector<Colour> lit = render();
        for (size_t i = 0; i < points.size(); ++i)
            result[i] = {brightness(at(shadowed, points[i])), brightness(at(lit, points[i]))};
        return result;
    }
};

TEST_F(ShadowTest, BoxBetweenEachKindOfLightAndTheFloorShadowsItOnlyBehindTheBox) {
    struct Case {
        const char* name;
        int32_t type;
        bool cascades;
        float3 position;
        float3 direction;
        float4 colour;
    };
    const float3 slanted = normalize3({1, -1, 0});
    const Case cases[] = {
        {"directional, one map", LightType::Directional, false, {}, slanted, {3, 3, 3, 1}},
        {"directional, cascades", LightType::Directional, true, {}, slanted, {3, 3, 3, 1}},
        {"spot", LightType::Spot, false, {-4, 5, 0}, normalize3({0.8f, -1, 0}), {300, 300, 300, 1}},
        {"point", LightType::Point, false, {-4, 5, 0}, {}, {300, 300, 300, 1}},
    };
    const float3 caster{0, 1, 0};
    addCaster(caster, {1, 1, 1}, programs->shadow);
    for (const Case& c : cases) {
        application.settings.enableCascadedShadowMaps = c.cascades;
        // The setting is changed first and the old renderer dropped after it, so no frame of this
        // case can come from a renderer built for the previous one.
        renderer.reset();
        LightComponent& light = addLight(c.type, c.position, c.direction, c.colour, 40.0f);
        light.outerAngle = 1.6f;
        light.innerAngle = 1.4f;
        light.shadowParams = {2, 1};
        // The slanted light and the lights at (-4, 5, 0) all send the ray through the box's centre
        // to (1.9, -0.9, 0), so the four cases measure the same spot.
        const float3 behind = onFloorBehind(light, caster);
        // Three units aside is clear of every shadow here. The widest comes from the lights at
        // height 5: the box's top edge at y = 1.5 and z = 0.5 is thrown to z = 0.5 * 5.9 / 3.5,
        // about 0.84.
        const float3 beside = behind + float3{0, 0, 3};
        // In both pairs, first is the brightness with the shadow and second the brightness without
        // it.
        const auto [inShadow, outside] = [&] {
            const auto measured = withAndWithoutShadow(light, {behind, beside});
            return std::pair{measured[0], measured[1]};
        }();
        // A floor that is dark anyway would say nothing about the shadow, so the unshadowed frame
        // must show light first.
        EXPECT_GT(inShadow.second, 0.05f) << c.name << ": the floor is lit without the shadow";
        EXPECT_LT(inShadow.first, 0.1f * inShadow.second) << c.name << ": behind the box";
        EXPECT_NEAR(outside.first, outside.second, 0.03f * outside.second)
            << c.name << ": beside the shadow";
        // Lights from earlier cases stay in the scene. Without this they would go on lighting the
        // floor, and the next case's shadow would be filled in.
        light.lightType = LightType::Undefined;
    }
    EXPECT_TRUE(application.loggedErrors().empty());
}

TEST_F(ShadowTest, ShadowedPointLightWithPointShadowsOffLightsWithoutItsShadow) {
    application.settings.enablePointLightShadows = false;
    const float3 caster{0, 1, 0};
    addCaster(caster, {1, 1, 1}, programs->shadow);
    LightComponent& light =
        addLight(LightType::Point, {-4, 5, 0}, {}, {300, 300, 300, 1}, 40.0f);
    const auto measured = withAndWithoutShadow(light, {onFloorBehind(light, caster)});
    // Exact equality, not a tolerance: with point shadows off, asking for a shadow must not change
    // the result at all.
    EXPECT_EQ(measured[0].first, measured[0].second);
}

TEST_F(ShadowTest, FarCasterIsShadowedThroughTheCascadeThatHoldsIt) {
    // Looking along the floor: a caster 11 m away lies in the fourth cascade (8 to 15 m of a
    // 100 m view), far outside the first (up to 1.5 m): read from the wrong cascade, its shadow
    // would fall outside the map and the floor would stay lit.
    look({0, 2, 0}, {0, 0, 6});
    // The light also leans along z, so the shadow lies slightly beyond the caster: from (0, 0.5,
    // 11) the ray drops 1.4 and lands at (1.4, -0.9, 11.28).
    LightComponent& light =
        addLight(LightType::Directional, {}, normalize3({1, -1, 0.2f}), {3, 3, 3, 1}, 40.0f);
    const float3 far{0, 0.5f, 11};
    addCaster(far, {1, 1, 1}, programs->shadow);
    const auto measured = withAndWithoutShadow(light, {onFloorBehind(light, far)});
    EXPECT_GT(measured[0].second, 0.05f);
    EXPECT_LT(measured[0].first, 0.2f * measured[0].second);

    const Cascades& cascades = renderer->lightPass.cascades;
    // Tests x and y against the map's 0 to 1 range, edges included. There is no divide by w, which
    // an orthographic projection leaves at 1, and depth is not looked at.
    const auto inMap = [&](uint32_t cascade, float3 p) {
        const float4 t = transformHomogeneous(cascades.shadowMatrices[cascade], {p.x, p.y, p.z, 1});
        return t.x >= 0 && t.x <= 1 && t.y >= 0 && t.y <= 1;
    };
    // Index 3 is the fourth cascade. Together the two checks show that the dark floor measured
    // above could not have come from the first cascade's map.
    EXPECT_TRUE(inMap(3, far));
    EXPECT_FALSE(inMap(0, far));
}

TEST_F(ShadowTest, AlphaClippedCasterThrowsAShadowWithHoles) {
    // A 3 x 3 texture, opaque only in its middle texel: whichever way a face maps it, the
    // shadow is the plate's middle third with a lit ring around it. The light points straight
    // down, the case where its view needs a tipped direction.
    const auto holes = texture(device(), 3,
                               {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0xFFFFFFFF,
                                0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF});
    // Low, looking under the plate: the floor below it is in sight, the plate above the view.
    look({0, 0.5f, -6}, {0, floorTop, 0});
    LightComponent& light = addLight(LightType::Directional, {}, {0, -1, 0}, {3, 3, 3, 1}, 40.0f);
    addBox({0, 2, 0}, {3, 0.05f, 3}, programs->alphaClipGBuffer)
        .castShadow(programs->alphaClipShadow)
        .setDiffuse(holes.get());

    // With the light straight down, the plate's shadow spans -1.5 to 1.5 and each texel covers one
    // unit. The points are the centres of the middle texel, a corner texel and a side texel.
    const auto measured = withAndWithoutShadow(
        light, {{0, floorTop, 0}, {1.0f, floorTop, 1.0f}, {-1.0f, floorTop, 0}});
    EXPECT_GT(measured[0].second, 0.05f);
    EXPECT_LT(measured[0].first, 0.1f * measured[0].second) << "under the opaque middle";
    EXPECT_NEAR(measured[1].first, measured[1].second, 0.03f * measured[1].second)
        << "under a hole";
    EXPECT_NEAR(measured[2].first, measured[2].second, 0.03f * measured[2].second)
        << "under a hole";
}

TEST_F(ShadowTest, SkinnedCastersShadowFollowsItsPalette) {
    LightComponent& light =
        addLight(LightType::Directional, {}, normalize3({1, -1, 0}), {3, 3, 3, 1}, 40.0f);
    // The shadow stays on for both frames here: each check compares two floor points within one
    // frame.
    light.shadowMode = 1;
    const float3 caster{0, 1, 0};
    addBox(caster, {1, 1, 1}, programs->skinnedNormalMapGBuffer, true, PassMask::localProbes, true)
        .castShadow(programs->skinnedShadow)
        .pixelTextures()
        .push_back({white.get(), 1});
    const float3 behind = onFloorBehind(light, caster);
    // A directional shadow moves exactly as far as its caster, so this point is the first one
    // shifted by 2.5 in z.
    const float3 moved = onFloorBehind(light, caster + float3{0, 0, 2.5f});
    std::vector<Colour> pixels = render();
    EXPECT_LT(brightness(at(pixels, behind)), 0.1f * brightness(at(pixels, moved)));

    AnimationComponent animation;
    animation.boneTransforms = {Matrix3x4::translation(0, 0, 2.5f)};
    // lastEntity has to be the skinned box, so nothing else may be added to the scene between
    // addBox and this line.
    scene.entityManager.attachComponent(lastEntity, &animation);
    pixels = render();
    EXPECT_LT(brightness(at(pixels, moved)), 0.1f * brightness(at(pixels, behind)));
    // The component is a local that was attached by address, so it is detached before it goes out
    // of scope.
    scene.entityManager.removeComponent(lastEntity, AnimationComponent::bit);
}

TEST_F(ShadowTest, ShadowMapThatCannotBeCreatedLeavesTheLightUnshadowed) {
    const ComPtr<ID3D11Device> real = device().device;
    // attach takes over the reference the new object starts with. The predicate picks out textures
    // 2048 wide.
    device().device = ComPtr<ID3D11Device>::attach(new RefusingDevice(
        real, false, [](const D3D11_TEXTURE2D_DESC& desc) { return desc.Width == 2048; }));
    application.settings.enableCascadedShadowMaps = false;
    renderer = std::make_unique<Renderer>(device(), application.settings);
    // The real device returns once the renderer is built, so the refusal affects construction and
    // not the drawing below.
    device().device = real;
    const std::vector<std::string> errors = application.loggedErrors();
    EXPECT_NE(std::find(errors.begin(), errors.end(),
                        "Failed to create depth stencil texture buffer."),
              errors.end());

    const float3 caster{0, 1, 0};
    addCaster(caster, {1, 1, 1}, programs->shadow);
    LightComponent& light =
        addLight(LightType::Spot, {-4, 5, 0}, normalize3({0.8f, -1, 0}), {300, 300, 300, 1}, 40);
    light.outerAngle = 1.6f;
    light.innerAngle = 1.4f;
    const auto measured = withAndWithoutShadow(light, {onFloorBehind(light, caster)});
    EXPECT_GT(measured[0].second, 0.05f);
    EXPECT_EQ(measured[0].first, measured[0].second) << "lit as if it had no shadow";
    EXPECT_EQ(application.loggedErrors(), errors) << "drawing logs nothing more";
}

} // namespace
} // namespace Vantor::Testing
