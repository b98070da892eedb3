#include "scenes/bounds.h"

#include "cameras/base_camera.h"
#include "platform/math/matrix_functions.h"
#include "simulation/math_functions.h"

#include <algorithm>
#include <cfloat>

namespace Vantor {
namespace {

BoundingComponent unitBounds() {
    BoundingComponent bounds;
    bounds.sphere = {{0.0f, 0.0f, 0.0f}, 1.0f};
    bounds.box = {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
    return bounds;
}

BoundingComponent cubeBounds(float3 centre, float radius) {
    BoundingComponent bounds;
    bounds.sphere = {centre, radius};
    bounds.box = {centre, {radius, radius, radius}};
    return bounds;
}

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

    BoundingSphere sphere;
    BoundingSphere{bounds->sphere.centre, bounds->sphere.radius}.Transform(sphere, world);
    if (!frustum.Intersects(sphere))
        return false;
    BoundingBox box;
    BoundingBox{bounds->box.centre, bounds->box.halfExtents}.Transform(box, world);
    return frustum.Intersects(BoundingOrientedBox{box.centre, box.extents, {0, 0, 0, 1}});
}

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
    cullAgainst(camera.worldFrustum, entities, visible);
}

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
        const float4 c = transformHomogeneous(
            view, {sphere.centre.x, sphere.centre.y, sphere.centre.z, 1.0f});
        const float3 outside{std::max({low.x - c.x, 0.0f, c.x - high.x}),
                             std::max({low.y - c.y, 0.0f, c.y - high.y}),
                             std::max({low.z - c.z, 0.0f, c.z - high.z})};
        if (dot(outside, outside) <= sphere.radius * sphere.radius)
            visible.push_back(entity);
    }
}

void cullEntities(const Matrix4x4& projection, const Matrix4x4& view,
                  const std::vector<EntityRecord*>& entities, std::vector<EntityRecord*>& visible) {
    BoundingFrustum local;
    BoundingFrustum::CreateFromMatrix(local, toRowVectorForm(projection));
    BoundingFrustum frustum;
    local.Transform(frustum, XMMatrixInverse(nullptr, toRowVectorForm(view)));
    cullAgainst(frustum, entities, visible);
}

} // namespace Vantor
