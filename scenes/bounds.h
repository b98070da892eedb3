#pragma once

#include "entities/components.h"
#include "entities/entity_manager.h"
#include "platform/math/bounding_volumes.h"
#include "simulation/matrix.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

namespace Vantor {

class BaseCamera;

// Model-space bounds of vertexCount vertices stored every vertexStride bytes, each starting
// with its float3 position: the smallest enclosing sphere and the axis-aligned box. Without
// vertices the result keeps the unit sphere and box at the origin.
BoundingComponent boundsFromModel(const void* vertices, size_t vertexCount, size_t vertexStride);

// World-space bounds of a light: unbounded for a directional light, the range sphere of a
// point light, a sphere around a spot light's cone; the unit sphere and box for other types.
BoundingComponent boundsFromLight(const LightComponent& light);

// Appends to visible, in input order, every entity that may be seen through the camera's
// world-space frustum. Entities without bounds are always visible; bounds are carried by the
// entity's world transform when it has one.
void cullEntities(const BaseCamera& camera, const std::vector<EntityRecord*>& entities,
                  std::vector<EntityRecord*>& visible);
// The same for the box [low, high] of a view's space: every entity whose bounding sphere may
// reach into the box (the volume an orthographic projection of that view draws).
void cullEntitiesInBox(const Matrix4x4& view, float3 low, float3 high,
                       const std::vector<EntityRecord*>& entities,
                       std::vector<EntityRecord*>& visible);
// The same for a projection and a view (engine matrices).
void cullEntities(const Matrix4x4& projection, const Matrix4x4& view,
                  const std::vector<EntityRecord*>& entities, std::vector<EntityRecord*>& visible);

// A range of depths along a view (view-space z); empty when `nearest` lies beyond `farthest`.
struct ViewDepthRange {
    float nearest = std::numeric_limits<float>::infinity();
    float farthest = 0.0f;

    void include(const ViewDepthRange& other) {
        nearest = std::min(nearest, other.nearest);
        farthest = std::max(farthest, other.farthest);
    }
};

// The depths along the camera's view of the part of the entity's bounding box inside the
// camera's frustum, the box carried by the entity's world transform when it has one: every
// pixel the entity covers lies within them. 0 to infinity for an entity without bounds or with
// unbounded ones; empty for a box outside the frustum.
ViewDepthRange visibleDepthRange(const BaseCamera& camera, const EntityRecord& entity);

} // namespace Vantor
