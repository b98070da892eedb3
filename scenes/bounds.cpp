/*
 * Builds bounding spheres and boxes for models and lights, and tests entities against view
 * volumes. The culling functions carry an entity's bounds into world space and append the entities
 * that may be seen, without clearing the output. visibleDepthRange is more exact: it moves the box
 * into view space, cuts its faces by the frustum planes and takes the extreme depths of what
 * remains. Engine matrices act on column vectors, so they pass through toRowVectorForm before
 * reaching the bounding-volume functions.
 */
#include "scenes/bounds.h"

#include "cameras/base_camera.h"
#include "platform/math/matrix_functions.h"
#include "simulation/math_functions.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <limits>

namespace Vantor {
namespace {

BoundingComponent unitBounds() {
    BoundingComponent bounds;
    bounds.sphere = {{0.0f, 0.0f, 0.0f}, 1.0f};
    bounds.box = {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
    return bounds;
}

// The box has the sphere's radius as its half-size, so it encloses the sphere and its corners
// stick out beyond it.
BoundingComponent cubeBounds(float3 centre, float radius) {
    BoundingComponent bounds;
    bounds.sphere = {centre, radius};
    bounds.box = {centre, {radius, radius, radius}};
    return bounds;
}

// Fits a sphere to the corners of a frustum with the light's angle and range, built at the origin.
// Only the radius is kept, widened by 5%; the centre is placed halfway along the range from the
// light instead.
BoundingComponent spotLightBounds(const LightComponent& light) {
    BoundingFrustum cone;
    BoundingFrustum::CreateFromMatrix(
        cone, XMMatrixPerspectiveFovLH(light.outerAngle, 1.0f, 0.1f, light.range));
    float3 corners[BoundingFrustum::cornerCount];
    cone.GetCorners(corners);
    BoundingSphere fit;
    BoundingSphere::CreateFromPoints(fit, BoundingFrustum::cornerCount, corners, sizeof(float3));
    const float radius = fit.radius * 1.05f;
    return cubeBounds(light.position + normalize3(light.direction) * (light.range * 0.5f), radius);
}

bool isVisible(const BoundingFrustum& frustum, const EntityRecord& entity) {
    const auto* bounds = componentOf<BoundingComponent>(entity);
    if (!bounds)
        return true;
    const auto* transform = componentOf<TransformComponent>(entity);
    const float4x4 world = toRowVectorForm(transform ? transform->world : Matrix3x4::identity());

    // The sphere test comes first because it is the cheaper one and rejects an entity before its
    // box is transformed.
    BoundingSphere sphere;
    BoundingSphere{bounds->sphere.centre, bounds->sphere.radius}.Transform(sphere, world);
    if (!frustum.Intersects(sphere))
        return false;
    BoundingBox box;
    BoundingBox{bounds->box.centre, bounds->box.halfExtents}.Transform(box, world);
    // The transformed box is described by centre and extents only, hence the identity rotation.
    // For a rotated entity it is larger than the true box, so the test can keep something hidden.
    return frustum.Intersects(BoundingOrientedBox{box.centre, box.extents, {0, 0, 0, 1}});
}

// A box in view space: its centre and its three half-axes.
struct OrientedBox {
    float3 centre;
    std::array<float3, 3> axes;

    // The map from view space to the box's own coordinates, in which it spans [-1, 1] on each
    // axis (not-a-number for a flat box, whose axes have no inverse).
    Matrix3x3 toLocal() const { return inverse3x3(fromColumns(axes[0], axes[1], axes[2])); }

    // Whether p lies inside, given toLocal(): a flat box holds nothing.
    bool holds(const Matrix3x3& local, float3 p) const {
        const float3 q = local * (p - centre);
        // Comparisons with not-a-number are false, which is how a flat box comes to hold nothing.
        // For a box centred at z = 10 with half-axes of length 2 along x, y and z, the point (1,
        // 0, 10) maps to (0.5, 0, 0) and is inside.
        return std::abs(q.x) <= 1.0f && std::abs(q.y) <= 1.0f && std::abs(q.z) <= 1.0f;
    }

    // Corner i: bit k of i picks the side of axis k.
    float3 corner(int i) const {
        float3 p = centre;
        // Corner 5 is binary 101: plus axis 0, minus axis 1, plus axis 2.
        for (int k = 0; k < 3; ++k)
            p += (i >> k & 1 ? 1.0f : -1.0f) * axes[k];
        return p;
    }
};

// The entity's bounding box carried by its world transform (when it has one) into the view.
OrientedBox viewSpaceBox(const Matrix4x4& view, const EntityRecord& entity,
                         const BoundingComponent& bounds) {
    const auto* transform = componentOf<TransformComponent>(entity);
    const Matrix4x4 toView =
        multiply4x4(view, toMatrix4x4(transform ? transform->world : Matrix3x4::identity()));
    const float3 c = bounds.box.centre, h = bounds.box.halfExtents;
    const float4 centre = transformHomogeneous(toView, {c.x, c.y, c.z, 1.0f});
    OrientedBox box;
    box.centre = {centre.x, centre.y, centre.z};
    // Each half-axis is a column of the matrix scaled by the half-extent. Translation stays out of
    // it, and rotation and scale are kept, so the box is not re-aligned to the view's axes.
    const float half[3] = {h.x, h.y, h.z};
    for (int k = 0; k < 3; ++k)
        box.axes[k] = half[k] * float3{toView.m[0][k], toView.m[1][k], toView.m[2][k]};
    return box;
}

// The faces of a box as corner indices (see OrientedBox::corner), each in order around it.
constexpr std::array<std::array<int, 4>, 6> boxFaces = {
    {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}}};

// The half-space dot(normal, p) + offset >= 0.
struct Plane {
    float3 normal;
    float offset;

    float distance(float3 p) const { return dot(normal, p) + offset; }
};

// The camera's frustum in view space (z along the view) as six inward half-spaces.
std::array<Plane, 6> viewSpaceFrustum(const BaseCamera& camera) {
    const float tanY = std::tan(camera.verticalFov * 0.5f), tanX = tanY * camera.aspect;
    // The side planes pass through the eye. With a 90 degree field of view and aspect 1 both
    // tangents are 1, and the first plane keeps points with z - x >= 0. These normals are not of
    // unit length, so distance() is a scaled value; clip relies only on its sign and on ratios.
    return {{{{-1.0f, 0.0f, tanX}, 0.0f},
             {{1.0f, 0.0f, tanX}, 0.0f},
             {{0.0f, -1.0f, tanY}, 0.0f},
             {{0.0f, 1.0f, tanY}, 0.0f},
             {{0.0f, 0.0f, 1.0f}, -camera.nearZ},
             {{0.0f, 0.0f, -1.0f}, camera.farZ}}};
}

// A convex polygon cut down plane by plane: a quadrilateral cut by six planes keeps at most ten
// corners.
struct ClippedPolygon {
    std::array<float3, 10> points;
    int count = 0;

    void push(float3 p) {
        if (count < int(points.size()))
            points[count++] = p;
    }

    // Keeps the part on the plane's inner side.
    void clip(const Plane& plane) {
        // An empty polygon also returns here, since all_of holds for no elements, so a polygon
        // that has been cut away stays empty.
        if (std::all_of(points.begin(), points.begin() + count,
                        [&](float3 p) { return plane.distance(p) >= 0.0f; }))
            return;
        // Points are rewritten in place from index 0, so the edges must be read from a copy.
        const ClippedPolygon before = *this;
        count = 0;
        for (int i = 0; i < before.count; ++i) {
            const float3 a = before.points[i], b = before.points[(i + 1) % before.count];
            const float da = plane.distance(a), db = plane.distance(b);
            if (da >= 0.0f)
                push(a);
            // The edge crosses the plane, so da and db differ in sign and the divisor cannot be
            // zero. With da = 3 and db = -1 the new corner lies 3/4 of the way from a to b.
            if ((da >= 0.0f) != (db >= 0.0f))
                push(a + (b - a) * (da / (da - db)));
        }
    }
};

void cullAgainst(const BoundingFrustum& frustum, const std::vector<EntityRecord*>& entities,
                 std::vector<EntityRecord*>& visible) {
    for (EntityRecord* entity : entities)
        if (isVisible(frustum, *entity))
            visible.push_back(entity);
}

} // namespace

BoundingComponent boundsFromModel(const void* vertices, size_t vertexCount, size_t vertexStride) {
    BoundingComponent bounds = unitBounds();
    if (!vertices || vertexCount == 0)
        return bounds;
    // Only the leading position of each vertex is read; the stride steps over its other
    // attributes.
    const auto* points = static_cast<const float3*>(vertices);
    BoundingSphere sphere;
    BoundingSphere::CreateFromPoints(sphere, vertexCount, points, vertexStride);
    BoundingBox box;
    BoundingBox::CreateFromPoints(box, vertexCount, points, vertexStride);
    bounds.sphere = {sphere.centre, sphere.radius};
    bounds.box = {box.centre, box.extents};
    return bounds;
}

BoundingComponent boundsFromLight(const LightComponent& light) {
    switch (light.lightType) {
    case LightType::Directional:
        // visibleDepthRange treats a half-extent of FLT_MAX as unbounded, so the two must stay in
        // step.
        return cubeBounds({}, FLT_MAX);
    case LightType::Point:
        return cubeBounds(light.position, light.range);
    case LightType::Spot:
        return spotLightBounds(light);
    default:
        return unitBounds();
    }
}

void cullEntities(const BaseCamera& camera, const std::vector<EntityRecord*>& entities,
                  std::vector<EntityRecord*>& visible) {
    // Relies on the frustum stored in the camera, which must be current for its position and
    // direction.
    cullAgainst(camera.worldFrustum, entities, visible);
}

// Compares the world-space radius directly with view-space distances, so the view must not scale.
void cullEntitiesInBox(const Matrix4x4& view, float3 low, float3 high,
                       const std::vector<EntityRecord*>& entities,
                       std::vector<EntityRecord*>& visible) {
    for (EntityRecord* entity : entities) {
        const auto* bounds = componentOf<BoundingComponent>(*entity);
        if (!bounds) {
            visible.push_back(entity);
            continue;
        }
        const auto* transform = componentOf<TransformComponent>(*entity);
        BoundingSphere sphere;
        BoundingSphere{bounds->sphere.centre, bounds->sphere.radius}.Transform(
            sphere, toRowVectorForm(transform ? transform->world : Matrix3x4::identity()));
        const float4 c =
            transformHomogeneous(view, {sphere.centre.x, sphere.centre.y, sphere.centre.z, 1.0f});
        // Gives the distance from the sphere's centre to the box along each axis, zero when within
        // it. For x limits -5 and 5, a centre at 7 gives 2 and a centre at 0 gives 0. A sphere
        // that just touches the box is kept.
        const float3 outside{std::max({low.x - c.x, 0.0f, c.x - high.x}),
                             std::max({low.y - c.y, 0.0f, c.y - high.y}),
                             std::max({low.z - c.z, 0.0f, c.z - high.z})};
        if (dot(outside, outside) <= sphere.radius * sphere.radius)
            visible.push_back(entity);
    }
}

ViewDepthRange visibleDepthRange(const BaseCamera& camera, const EntityRecord& entity) {
    const auto* bounds = componentOf<BoundingComponent>(entity);
    const float3 half = bounds ? bounds->box.halfExtents : float3{};
    // Written as a negated less-than so that a not-a-number maximum also falls back to the full
    // range.
    if (!bounds || !(std::max({half.x, half.y, half.z}) < FLT_MAX))
        return {0.0f, std::numeric_limits<float>::infinity()};
    const OrientedBox box = viewSpaceBox(camera.view, entity, *bounds);
    // The depths of the box's part inside the frustum run between two of its corners: corners
    // of the box's faces cut by the frustum, or corners of the frustum inside the box.
    ViewDepthRange range;
    // Corners of the frustum are tested as well because a box that surrounds the whole frustum has
    // every face clipped away, yet covers all depths from near to far.
    const Matrix3x3 local = box.toLocal();
    // Scaling a far corner by near/far slides it along its ray to the near plane; with planes at 1
    // and 1000 the factor is 0.001.
    const float nearCornerScale = camera.nearZ / camera.farZ;
    for (const float4& ray : camera.farCornerRays) {
        const float3 farCorner{ray.x, ray.y, ray.z};
        if (box.holds(local, farCorner * nearCornerScale))
            range.nearest = camera.nearZ;
        if (box.holds(local, farCorner))
            range.farthest = camera.farZ;
    }
    const std::array<Plane, 6> frustum = viewSpaceFrustum(camera);
    // If no face survives and no frustum corner is inside, the range keeps its initial infinity to
    // 0, which means empty.
    for (const std::array<int, 4>& face : boxFaces) {
        ClippedPolygon polygon;
        for (int corner : face)
            polygon.push(box.corner(corner));
        for (const Plane& plane : frustum)
            polygon.clip(plane);
        for (int i = 0; i < polygon.count; ++i)
            range.include({polygon.points[i].z, polygon.points[i].z});
    }
    return range;
}

void cullEntities(const Matrix4x4& projection, const Matrix4x4& view,
                  const std::vector<EntityRecord*>& entities, std::vector<EntityRecord*>& visible) {
    BoundingFrustum local;
    // The frustum is first built in the view's own space, then carried to world space by the
    // inverse view, where the entities' bounds are compared. It describes a perspective volume; an
    // orthographic one belongs in cullEntitiesInBox.
    BoundingFrustum::CreateFromMatrix(local, toRowVectorForm(projection));
    BoundingFrustum frustum;
    local.Transform(frustum, XMMatrixInverse(nullptr, toRowVectorForm(view)));
    cullAgainst(frustum, entities, visible);
}

} // namespace Vantor
