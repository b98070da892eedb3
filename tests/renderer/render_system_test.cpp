// The CPU side of the renderer: sampler level, queue order, per-view and per-draw constants and
// the choice of forward lights.

#include "cameras/base_camera.h"
#include "renderer/geometry_pass.h"
#include "renderer/render_system.h"
#include "simulation/expect_near.h"
#include "simulation/math_functions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

namespace Vantor {
namespace {

TEST(AnisotropyLevelTest, KeepsTheLowEightBitsWithinOneToSixteen) {
    // The low byte is taken first and then clamped: 256 has a low byte of 0 and gives 1, 260 gives
    // 4, and -1 has a low byte of 255 and gives 16.
    const std::vector<std::pair<int32_t, uint8_t>> cases = {
        {0, 1}, {1, 1}, {8, 8}, {16, 16}, {17, 16}, {255, 16}, {256, 1}, {260, 4}, {-1, 16}};
    for (const auto& [setting, level] : cases)
        EXPECT_EQ(anisotropyLevelFromSetting(setting), level) << "setting " << setting;
}

QueueEntry entry(uint64_t high, uint64_t low, uint32_t index) {
    return {{high, low}, index};
}

std::vector<uint32_t> indices(const RenderQueue& queue) {
    std::vector<uint32_t> result;
    for (const QueueEntry& e : queue)
        result.push_back(e.index);
    return result;
}

TEST(QueueSortTest, DeferredNearToFarForwardFarToNearHighWordFirst) {
    const uint64_t deferredHigh = (1ull << 62) | (3ull << 41) | (7ull << 25) | (2ull << 9);
    const auto deferredDistance = [](uint64_t d) { return d << 31; };
    // The program sits at bit 41, so subtracting 1 << 41 turns program 3 into 2 and puts entry 2
    // first in spite of its distance of 5000. The other three share a high word and fall back to
    // the distance in the low word: 4, 16, 900.
    RenderQueue deferred = {entry(deferredHigh, deferredDistance(900), 0),
                            entry(deferredHigh, deferredDistance(4), 1),
                            entry(deferredHigh - (1ull << 41), deferredDistance(5000), 2),
                            entry(deferredHigh, deferredDistance(16), 3)};
    // Same program, texture and mesh: the distance in the high word decides, far first.
    const auto forwardHigh = [](uint64_t d, uint64_t program) {
        return (1ull << 61) | (d << 25) | (program << 9);
    };
    // Sorted from the largest key down: the two at 400 lead, entry 2 ahead of entry 1 by the top
    // bit of its low word, then 40, then 4. Far surfaces come first so that nearer ones blend over
    // them.
    RenderQueue forward = {entry(forwardHigh(4, 5), 0, 0), entry(forwardHigh(400, 5), 0, 1),
                           entry(forwardHigh(400, 5), 1ull << 63, 2),
                           entry(forwardHigh(40, 5), 0, 3)};
    RenderQueue background = {entry(0, 9, 0), entry(0, 2, 1), entry(1, 0, 2)};

    sortQueues(deferred, background, forward);
    EXPECT_EQ(indices(deferred), (std::vector<uint32_t>{2, 1, 3, 0}))
        << "program first, then near to far";
    EXPECT_EQ(indices(forward), (std::vector<uint32_t>{2, 1, 3, 0}))
        << "far to near, the low word breaking ties";
    // Smallest key first: entry 2 has the smallest low word but comes last, for its high word is 1
    // and the others' is 0.
    EXPECT_EQ(indices(background), (std::vector<uint32_t>{1, 0, 2}));
}

TEST(ViewConstantsTest, HoldsTheCameraTheSizeAndTheTextureProjection) {
    BaseCamera camera;
    camera.setProjection(0.8f, 64.0f, 32.0f, 0.5f, 100.0f);
    camera.lookAt({1, 2, -5}, {1, 2, 0}, {0, 1, 0});
    camera.update();
    const ViewConstants constants = makeViewConstants(camera, 64, 32, 0.25f, 6);
    // Scale and offset turn a view depth z into scale + offset / z, which is 0 at the near plane
    // of 0.5 and 1 at the far plane of 100.
    EXPECT_FLOAT_EQ(constants.depthScale, 100.0f / 99.5f);
    EXPECT_FLOAT_EQ(constants.depthOffset, -0.5f * 100.0f / 99.5f);
    EXPECT_FLOAT_EQ(constants.inverseWidth, 1.0f / 64.0f);
    EXPECT_FLOAT_EQ(constants.inverseHeight, 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(constants.cameraPosition.y, 2.0f);
    EXPECT_FLOAT_EQ(constants.frameTime, 0.25f);
    EXPECT_EQ(constants.environmentMipLevel, 6u);
    EXPECT_FLOAT_EQ(constants.verticalFieldOfView, 0.8f);
    EXPECT_EQ(std::memcmp(&constants.inverseView, &camera.inverseView, 64), 0);
    // A view-space point in front of the camera lands on the texture coordinates of its pixel.
    const float4 centre = transformHomogeneous(constants.textureProjection, {0, 0, 10, 1});
    EXPECT_NEAR(centre.x, 0.5f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-5f);
    const float4 upper = transformHomogeneous(constants.textureProjection, {0, 1, 10, 1});
    EXPECT_LT(upper.y, 0.5f) << "texture rows grow downward";
}

TEST(ObjectConstantsTest, NormalMatrixUndoesNonUniformScale) {
    BaseCamera camera;
    camera.update();
    TransformComponent transform;
    transform.world.m[0][0] = 4.0f; // x scaled by 4
    transform.world.m[0][3] = 7.0f;
    transform.previousWorldViewProjection.m[2][3] = 3.0f;
    const ObjectConstants constants =
        makeObjectConstants(camera.viewProjection, camera.view, transform);
    // Positions stretch by 4 in x, so normals must shrink to a quarter to stay perpendicular to
    // the stretched surface.
    EXPECT_FLOAT_EQ(constants.viewNormalMatrix.m[0][0], 0.25f);
    EXPECT_FLOAT_EQ(constants.viewNormalMatrix.m[0][3], 0.0f) << "no translation";
    EXPECT_FLOAT_EQ(constants.previousWorldViewProjection.m[2][3], 3.0f);
    const float4 origin = transformHomogeneous(constants.worldViewProjection, {0, 0, 0, 1});
    const float4 expected = transformHomogeneous(camera.viewProjection, {7, 0, 0, 1});
    EXPECT_FLOAT_EQ(origin.x, expected.x);
}

TEST(ObjectConstantsTest, AFirstDrawHasNoVelocity) {
    BaseCamera camera;
    camera.update();
    TransformComponent transform;
    transform.world.m[0][3] = 7.0f;
    // The previous matrix is left as the component was constructed, and the constants then carry
    // the current one in its place, so both frames put each vertex at the same spot.
    const ObjectConstants constants =
        makeObjectConstants(camera.viewProjection, camera.view, transform);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(constants.previousWorldViewProjection.m[r][c],
                      constants.worldViewProjection.m[r][c]);
}

class ForwardLightsTest : public ::testing::Test {
protected:
    EntityRecord* addPoint(float x, float range) {
        LightComponent& light = components.emplace_back();
        light.lightType = LightType::Point;
        light.position = {x, 0, 0};
        light.range = range;
        EntityRecord& record = records.emplace_back();
        record.components[LightComponent::bit] = &light;
        lights.push_back(&record);
        return &record;
    }

    // A deque keeps its elements in place when it grows at the end. A vector could move them and
    // leave the pointers in `records` and `lights` dangling.
    std::deque<LightComponent> components;
    std::deque<EntityRecord> records;
    std::vector<EntityRecord*> lights;
    std::vector<const LightComponent*> selected;
};

TEST_F(ForwardLightsTest, BelowSixteenLightsAllAreTakenInSceneOrder) {
    addPoint(50, 1); // out of range, still taken
    for (int i = 0; i < 14; ++i)
        addPoint(float(i), 100);
    // One light and fourteen more make fifteen, under the limit, so neither distance nor range
    // matters and the first light added stays first.
    selectForwardLights(lights, {0, 0, 0}, selected);
    ASSERT_EQ(selected.size(), 15u);
    EXPECT_FLOAT_EQ(selected[0]->position.x, 50.0f);
}

TEST_F(ForwardLightsTest, FromSixteenLightsTheNearestInRangeWin) {
    addPoint(50, 1); // out of range: never chosen
    // Sixteen lights are added farthest first, which makes seventeen with the one at 50. The
    // expected order of 1 to 16 is the reverse of the order added, so it cannot come from scene
    // order.
    for (int i = 16; i >= 1; --i)
        addPoint(float(i), 100); // 17 lights in range at 1 ... 16
    selectForwardLights(lights, {0, 0, 0}, selected);
    ASSERT_EQ(selected.size(), 16u);
    for (size_t i = 0; i < selected.size(); ++i)
        EXPECT_FLOAT_EQ(selected[i]->position.x, float(i + 1)) << "nearest first";

    ForwardLightConstants constants;
    BaseCamera camera;
    camera.update();
    components.front().lightType = 9; // an undefined type gets no record
    // `selected` now has seventeen entries with the undefined light in front. Skipping it must
    // leave no gap: the count is sixteen and the light at x = 1 takes record 0.
    selected.insert(selected.begin(), &components.front());
    fillForwardLights(selected, camera.view, constants);
    EXPECT_EQ(constants.lightCount, 16u);
    EXPECT_FLOAT_EQ(constants.lights[0].position.x, 1.0f);
}

TEST(ViewSpaceLightTest, LightToViewMovesPositionAndTurnsDirectionOnly) {
    LightComponent light;
    light.position = {1, 2, 3};
    light.direction = {0, 0, 2};
    light.range = 7.0f;
    light.outerAngle = 0.5f;
    // View: a half turn about y, then 10 along z.
    const Matrix4x4 view{{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 10}, {0, 0, 0, 1}}};
    // The position's z becomes -3 + 10 = 7. The direction takes the turn without the 10 and keeps
    // its length of 2, so it is not normalised here.
    const LightComponent moved = transformLightToView(light, view);
    Testing::expectNear(moved.position, {-1, 2, 7});
    Testing::expectNear(moved.direction, {0, 0, -2});
    EXPECT_FLOAT_EQ(moved.range, 7.0f);
    EXPECT_FLOAT_EQ(moved.outerAngle, 0.5f);
}

} // namespace
} // namespace Vantor
