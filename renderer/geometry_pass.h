#pragma once

#include "entities/entity_manager.h"
#include "renderer/renderer_constants.h"

#include <vector>

namespace Vantor {

// The lights a forward-drawn entity at `position` is lit by: every light in scene order while
// there are fewer than 16; otherwise the 16 nearest, nearest first, leaving out point and spot
// lights whose range does not reach the entity (other types count from the origin).
void selectForwardLights(const std::vector<EntityRecord*>& lights, float3 position,
                         std::vector<const LightComponent*>& selected);

// The records of the selected lights in view space; lights of other types get none.
void fillForwardLights(const std::vector<const LightComponent*>& selected, const Matrix4x4& view,
                       ForwardLightConstants& constants);

// P·V·W, the previous one kept by the transform (P·V·W itself before the transform's first
// draw), and V·(W'^-1)^T without W's translation.
ObjectConstants makeObjectConstants(const Matrix4x4& viewProjection, const Matrix4x4& view,
                                    const TransformComponent& transform);

} // namespace Vantor
