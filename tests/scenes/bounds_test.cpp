/*
 * Checks how a sphere and a box are derived from model vertices or from a light, and how those
 * bounds decide what gets drawn. The culling tests share a fixture that poses one camera and makes
 * entity records; the records hold raw pointers to bounds and transforms owned by the running
 * test, and the culling calls append the records they keep to an output list. The last test asks
 * between which view depths an entity's box can be seen, one table row per situation. Expected
 * values are worked out by hand from the camera's near plane at 1, its far plane at 100 and its
 * angle of pi / 4.
 */
#include "cameras/base_camera.h"
#include "scenes/bounds.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <deque>
#include <numbers>
#include <optional>
#include <vector>

namespace Vantor {
namespace {

constexpr float pi = std::numbers::pi_v<float>;

// The layout of a normal-mapped vertex: the position comes first, other attributes follow.
struct Vertex {
    float3 position;
    float3 normal;
    float2 texcoord;
    float3 tangent;
    float pad;
};
// Bounds are read with a stride of 48 bytes: 12 + 12 + 8 + 12 + 4. Padding or a new member would
// make that literal step into the wrong data, so the build stops here first.
static_assert(sizeof(Vertex) == 48);

TEST(BoundsTest, ModelBoundsReadPositionsWithTheVertexStride) {
    std::vector<Vertex> vertices;
    // The three low bits of i choose x, y and z, giving the eight corners of a box from (1, -2,
    // -1) to (3, 2, 1). The other attributes hold far larger numbers, so a reader that takes one
    // of them for a position misses the expected extents by a wide margin.
    for (int i = 0; i < 8; ++i)
        vertices.push_back({{i & 1 ? 3.0f : 1.0f, i & 2 ? 2.0f : -2.0f, i & 4 ? 1.0f : -1.0f},
                            {100, 100, 100},
                            {-50, 50},
                            {70, -70, 70},
                            1000});
    const BoundingComponent bounds = boundsFromModel(vertices.data(), vertices.size(), 48);
    EXPECT_EQ(bounds.typeBit, BoundingComponent::bit);
    EXPECT_NEAR(bounds.sphere.radius, std::sqrt(6.0f), 1e-5f); // half of sqrt(4 + 16 + 4)
    EXPECT_NEAR(bounds.sphere.centre.x, 2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(bounds.box.centre.x, 2.0f);
    EXPECT_FLOAT_EQ(bounds.box.halfExtents.x, 1.0f);
    EXPECT_FLOAT_EQ(bounds.box.halfExtents.y, 2.0f);

    // With no vertices there is no extent to measure; the result falls back to a radius and half
    // extents of 1 instead of an empty volume.
    const BoundingComponent empty = boundsFromModel(nullptr, 0, 48);
    EXPECT_FLOAT_EQ(empty.sphere.radius, 1.0f);
    EXPECT_FLOAT_EQ(empty.box.halfExtents.z, 1.0f);
}

TEST(BoundsTest, LightBoundsByType) {
    LightComponent directional;
    directional.lightType = LightType::Directional;
    // A directional light reaches everywhere, so its bounds take the largest finite float. The
    // culling test below relies on such bounds passing in whichever direction the camera looks.
    const BoundingComponent sun = boundsFromLight(directional);
    EXPECT_EQ(sun.sphere.radius, FLT_MAX);
    EXPECT_EQ(sun.box.halfExtents.y, FLT_MAX);

    LightComponent point;
    point.lightType = LightType::Point;
    point.position = {0, 0, 20};
    point.range = 10.0f;
    const BoundingComponent bulb = boundsFromLight(point);
    EXPECT_FLOAT_EQ(bulb.sphere.centre.z, 20.0f);
    EXPECT_FLOAT_EQ(bulb.sphere.radius, 10.0f);
    EXPECT_FLOAT_EQ(bulb.box.halfExtents.x, 10.0f);

    LightComponent spot;
    spot.lightType = LightType::Spot;
    spot.position = {1, 2, 3};
    spot.direction = {0, 0, 5}; // not normalised
    spot.range = 100.0f;
    spot.outerAngle = 75.0f * pi / 180.0f;
    const BoundingComponent cone = boundsFromLight(spot);
    // The sphere is centred half the range along the normalised direction: 3 + 100 / 2 = 53. Using
    // the direction's length of 5 as it stands would give 253.
    EXPECT_FLOAT_EQ(cone.sphere.centre.z, 53.0f);
    EXPECT_FLOAT_EQ(cone.sphere.centre.x, 1.0f);
    EXPECT_FLOAT_EQ(cone.box.halfExtents.x, cone.sphere.radius);
    // The lit cone (range 100, half angle 37.5 degrees) lies inside the sphere.
    const float half = spot.outerAngle / 2.0f;
    for (float a : {0.0f, half}) {
        // The rim point at the half angle is about 60.9 to the side and 29.3 beyond the sphere's
        // centre, 67.6 away. That is more than the 50 to the tip, so it is the rim that sets how
        // large the radius has to be.
        const float3 rim{1.0f + 100.0f * std::sin(a), 2.0f, 3.0f + 100.0f * std::cos(a)};
        EXPECT_LT(length(rim - cone.sphere.centre), cone.sphere.radius);
    }

    // A light whose type was not set gets the same unit radius as an empty model.
    LightComponent undefined;
    EXPECT_FLOAT_EQ(boundsFromLight(undefined).sphere.radius, 1.0f);
}

// A camera at the origin looking down +z, and a maker of entity records. Bounds and transforms are
// stored by address, so a test must keep them alive, and unmoved, until its last culling call.
class CullingTest : public ::testing::Test {
protected:
    CullingTest() {
        camera.setProjection(pi / 4, 800, 600, 1.0f, 100.0f);
        camera.lookAt({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
        camera.update();
        unitBounds.sphere = {{0, 0, 0}, 1.0f};
        unitBounds.box = {{0, 0, 0}, {1, 1, 1}};
    }

    // A null argument leaves that component out of the record. Ids are taken after the record is
    // added, so they start at 1 and follow the order of the calls; inside a braced list that order
    // is left to right, which lets the tests name entities by their position in the list.
    EntityRecord& entity(BoundingComponent* bounds, TransformComponent* transform) {
        EntityRecord& record = records.emplace_back();
        record.entity = static_cast<EntityId>(records.size());
        if (bounds)
            record.components[BoundingComponent::bit] = bounds;
        if (transform)
            record.components[TransformComponent::bit] = transform;
        return record;
    }

    // The transform is returned by value: the caller has to put it in a local variable before
    // passing its address to entity().
    static TransformComponent at(float3 p) {
        TransformComponent t;
        t.world = Matrix3x4::translation(p.x, p.y, p.z);
        return t;
    }

    std::vector<EntityId> ids(const std::vector<EntityRecord*>& list) {
        std::vector<EntityId> result;
        for (EntityRecord* r : list)
            result.push_back(r->entity);
        return result;
    }

    BaseCamera camera;
    BoundingComponent unitBounds;
    // A deque, because adding at its end leaves earlier elements where they are. The input lists
    // hold pointers to these records, which a growing vector would invalidate.
    std::deque<EntityRecord> records;
};

TEST_F(CullingTest, KeepsOrderAppendsAndTestsSphereThenBox) {
    TransformComponent ahead = at({0, 0, 10}), behind = at({0, 0, -10});
    BoundingComponent noTransformAhead = unitBounds;
    noTransformAhead.sphere.centre = noTransformAhead.box.centre = {0, 0, 20};
    // A loose sphere that reaches the frustum around a box that lies behind the camera.
    BoundingComponent looseSphere;
    // The sphere reaches z = -5 + 7 = 2, past the near plane at 1, while the box ends at z = -4.
    // Only the second test, against the box, can reject this entity.
    looseSphere.sphere = {{0, 0, -5}, 7.0f};
    looseSphere.box = {{0, 0, -5}, {1, 1, 1}};
    LightComponent sun;
    sun.lightType = LightType::Directional;
    BoundingComponent sunBounds = boundsFromLight(sun);

    std::vector<EntityRecord*> input = {
        &entity(nullptr, &behind),           // 1: no bounds: always visible
        &entity(&unitBounds, &ahead),        // 2: visible
        &entity(&unitBounds, &behind),       // 3: culled
        &entity(&noTransformAhead, nullptr), // 4: identity world, visible
        &entity(&looseSphere, nullptr),      // 5: sphere passes, box culls
        &entity(&sunBounds, nullptr),        // 6: unbounded, visible
    };
    EntityRecord sentinel;
    sentinel.entity = 99;
    // An entry already in the output shows that culling appends: 99 must still come first,
    // followed by the survivors in input order.
    std::vector<EntityRecord*> visible = {&sentinel};
    cullEntities(camera, input, visible);
    EXPECT_EQ(ids(visible), (std::vector<EntityId>{99, 1, 2, 4, 6}));

    // The same through a projection and a view, and the other way round for a camera turned
    // to look down -z.
    std::vector<EntityRecord*> fromMatrices;
    cullEntities(camera.projection, camera.view, input, fromMatrices);
    EXPECT_EQ(ids(fromMatrices), (std::vector<EntityId>{1, 2, 4, 6}));

    BaseCamera backward = camera;
    backward.lookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    backward.update();
    std::vector<EntityRecord*> behindVisible;
    // Facing -z, entities 2 and 4 drop out and 3 comes in. Entity 5 now passes both tests, as its
    // box from z = -6 to -4 lies in view; 1 and 6 do not depend on the direction.
    cullEntities(backward.projection, backward.view, input, behindVisible);
    EXPECT_EQ(ids(behindVisible), (std::vector<EntityId>{1, 3, 5, 6}));
}

TEST_F(CullingTest, BoxKeepsTheSpheresThatReachIntoIt) {
    // The box x, y in [-1, 1], z in [0, 10] of a view shifted by (0, 0, 5): world z in [-5, 5].
    Matrix4x4 view;
    // The translation sits in the last column, so a world z of 6.5 becomes a view z of 11.5.
    view.m[2][3] = 5.0f;
    TransformComponent inside = at({0, 0, 0}), beyondEnd = at({0, 0, 6.5f}),
                       touchingEnd = at({0, 0, 5.9f}), nearCorner = at({1.6f, 1.6f, 0}),
                       farCorner = at({1.8f, 1.8f, 0});
    std::vector<EntityRecord*> input = {
        &entity(&unitBounds, &inside),      // 1
        &entity(&unitBounds, &beyondEnd),   // 2: 1.5 past the far face
        &entity(&unitBounds, &touchingEnd), // 3: reaches back over the far face
        &entity(&unitBounds, &nearCorner),  // 4: 0.85 from the edge
        &entity(&unitBounds, &farCorner),   // 5: past both faces, 1.13 from the edge
        &entity(nullptr, &beyondEnd),       // 6: no bounds: always kept
    };
    std::vector<EntityRecord*> kept;
    // Entity 5 shows that the distance to the box itself counts. It is only 0.8 past each of two
    // faces, less than its radius of 1, so testing face by face would keep it; the distance to the
    // edge is 0.8 * sqrt(2) = 1.13. Its own box overlaps the region, so the sphere alone rejects
    // it.
    cullEntitiesInBox(view, {-1, -1, 0}, {1, 1, 10}, input, kept);
    EXPECT_EQ(ids(kept), (std::vector<EntityId>{1, 3, 4, 6}));
}

TEST(VisibleDepthTest, BoxesSpanTheDepthsAtWhichTheFrustumSeesThem) {
    // One situation and the depths expected for it. Empty bounds mean that the entity gets no
    // bounding component at all, which differs from having a default one.
    struct Case {
        const char* name;
        float3 eye, target;
        std::optional<BoundingComponent> bounds;
        Matrix3x4 world;
        float nearest, farthest;
    };
    const auto box = [](float3 centre, float3 half) {
        BoundingComponent bounds;
        bounds.box = {centre, half};
        return bounds;
    };
    const float3 eye{0, 0, 0}, ahead{0, 0, 1};
    const float infinity = INFINITY;
    // A quarter turn about y: the box's x axis runs along the view.
    const Matrix3x4 turned{{{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 30}}};
    // Looking down at 45 degrees from 10 above a slab 1 thick, with 22.5 degrees to either side
    // of the view: the frustum's lower plane meets the slab's top 10 / (sin 45 + tan 22.5 cos
    // 45) deep, its upper plane the slab's underside 11 / (sin 45 - tan 22.5 cos 45) deep.
    const float s = std::sin(pi / 4), t = std::tan(pi / 8) * std::cos(pi / 4);
    // For the slab, s + t comes to 1 and s - t to about 0.414, so it is seen from depth 10 to
    // about 26.6, though it extends 1000 to each side. The turned box has world z = 30 - x with x
    // in [-10, 10], hence 20 to 40. A box out of view gives a nearest depth above the farthest, an
    // empty range.
    const Case cases[] = {
        {"in view: its front and back faces", eye, ahead, box({0, 0, 10}, {1, 1, 1}), {}, 9, 11},
        {"turned by its world transform", eye, ahead, box({}, {10, 0.5f, 0.5f}), turned, 20, 40},
        {"a slab seen from above: cut by the frustum",
         {0, 10, 0},
         {0, 0, 10},
         box({0, -0.5f, 0}, {1000, 0.5f, 1000}),
         {},
         10 / (s + t),
         11 / (s - t)},
        {"around the whole view: the near and far planes",
         eye,
         ahead,
         box({}, {500, 500, 500}),
         {},
         1,
         100},
        {"behind the camera: none", eye, ahead, box({0, 0, -10}, {1, 1, 1}), {}, infinity, 0},
        {"unbounded", eye, ahead, BoundingComponent{}, {}, 0, infinity},
        {"without bounds", eye, ahead, std::nullopt, {}, 0, infinity},
    };
    // Infinite depths are compared exactly, since infinity minus infinity is not a number and no
    // tolerance would accept it. The small fixed part of the tolerance is what remains when the
    // expected depth is 0.
    const auto expectDepth = [](float actual, float expected, const char* name) {
        if (std::isinf(expected))
            EXPECT_EQ(actual, expected) << name;
        else
            EXPECT_NEAR(actual, expected, 1e-3f * expected + 1e-4f) << name;
    };
    for (const Case& c : cases) {
        BaseCamera camera;
        camera.setProjection(pi / 4, 800, 600, 1.0f, 100.0f);
        camera.lookAt(c.eye, c.target, {0, 1, 0});
        camera.update();
        BoundingComponent bounds = c.bounds.value_or(BoundingComponent{});
        TransformComponent transform;
        transform.world = c.world;
        EntityRecord entity;
        entity.components[TransformComponent::bit] = &transform;
        // The component is attached only when the row has bounds; the local copy made by value_or
        // merely gives the pointer something to refer to.
        if (c.bounds)
            entity.components[BoundingComponent::bit] = &bounds;
        const ViewDepthRange range = visibleDepthRange(camera, entity);
        expectDepth(range.nearest, c.nearest, c.name);
        expectDepth(range.farthest, c.farthest, c.name);
    }
}

} // namespace
} // namespace Vantor
