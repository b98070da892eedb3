/*
 * Renders the depth a light sees into one square map or into the faces of a cube, and returns the
 * matrix that takes world positions to the map's texture space. ShadowMapper::render picks a path
 * by light type; each path builds a light view and projection, gathers candidates, opens a depth
 * pass and hands over to drawShadowQueue. The maps, the queue, the caster list, lightNear and
 * lightFar are members reused from light to light. They describe the last light rendered, so a map
 * has to be read before the next light of its kind overwrites it.
 */
#include "renderer/shadow_mapper.h"

#include "cameras/base_camera.h"
#include "entities/entity_manager.h"
#include "graphics/device_context.h"
#include "graphics/render_pass.h"
#include "renderer/light_space.h"
#include "renderer/render_system.h"
#include "renderer/render_view.h"
#include "scenes/bounds.h"
#include "scenes/scene.h"
#include "simulation/math_functions.h"

#include <algorithm>

namespace Vantor {

// Works in two sweeps, queueing and then drawing. Queue entries refer to candidates by index, so
// the list must stay unchanged until the second sweep ends.
void drawShadowQueue(DeviceContext& context, const RenderView& view,
                     const std::vector<EntityRecord*>& candidates, RenderQueue& queue,
                     const Matrix4x4& lightViewProjection) {
    queue.clear();
    for (uint32_t i = 0; i < candidates.size(); ++i) {
        const auto* render = componentOf<RenderComponent>(*candidates[i]);
        // Entities without a render component or renderable never enter the queue, which is why
        // the drawing loop dereferences both without checking again.
        if (render && render->renderable)
            render->renderable->enqueueShadow(
                queue, queueDistance(view.camera->position, *candidates[i]), i);
    }
    // The keys come from the view's camera, not from the light. std::sort is not stable, so
    // entries with equal keys may be drawn in either order.
    std::sort(queue.begin(), queue.end(),
              [](const QueueEntry& a, const QueueEntry& b) { return a.key < b.key; });
    for (const QueueEntry& entry : queue) {
        EntityRecord& entity = *candidates[entry.index];
        const auto* render = componentOf<RenderComponent>(entity);
        if ((render->passMask & view.passMask) != 0)
            render->renderable->renderShadow(context, entity, view, lightViewProjection);
    }
}

// Inside the initialisers mapSize and cubeSize mean the parameters, not the members of the same
// name. Both must be non-zero for the texel sizes to be finite; a 1024 map gives 1/1024, about
// 0.00098.
ShadowMapper::ShadowMapper(GraphicsDevice& device, uint32_t mapSize, uint32_t cubeSize)
    : shadowMap(device, mapSize, mapSize, DXGI_FORMAT_D32_FLOAT),
      shadowCube(device, cubeSize), mapViewport{0.0f,           0.0f, float(mapSize),
                                                float(mapSize), 0.0f, 1.0f},
      cubeViewport{0.0f, 0.0f, float(cubeSize), float(cubeSize), 0.0f, 1.0f}, mapSize(mapSize),
      cubeSize(cubeSize), mapTexelSize(1.0f / float(mapSize)),
      cubeTexelSize(1.0f / float(cubeSize)) {}

// renderPoint binds a depth view for each face, so a cube with even one face view absent counts as
// no cube.
bool ShadowMapper::hasCube() const {
    return shadowCube.shaderResourceView &&
           std::all_of(shadowCube.faceDepthStencilViews.begin(),
                       shadowCube.faceDepthStencilViews.end(),
                       [](const auto& view) { return view != nullptr; });
}

// For a point light the returned matrix is that of face 0 alone; the others are in
// faceShadowMatrices.
Matrix4x4 ShadowMapper::render(DeviceContext& context, const LightComponent& light,
                               const RenderView& view) {
    switch (light.lightType) {
    case LightType::Directional:
        return renderDirectional(context, light, view);
    case LightType::Spot:
        return renderSpot(context, light, view);
    case LightType::Point:
        return renderPoint(context, light, view);
    default:
        return Matrix4x4::identity();
    }
}

void ShadowMapper::drawMap(DeviceContext& context, std::string_view passName,
                           const RenderView& view, const std::vector<EntityRecord*>& candidates,
                           const Matrix4x4& lightViewProjection) {
    // Depth is cleared to 1, the far end of the range, so texels that no caster covers read as
    // farthest away.
    RenderPass pass(context, {.name = passName,
                              .depth = shadowMap.depthStencilView.get(),
                              .viewport = mapViewport,
                              .clearDepth = 1.0f});
    drawShadowQueue(context, view, candidates, shadowQueue, lightViewProjection);
}

// An orthographic map of the box of half-size `range` around the world origin, seen from
// 2 * range behind it along the light.
Matrix4x4 ShadowMapper::renderDirectional(DeviceContext& context, const LightComponent& light,
                                          const RenderView& view) {
    const float range = light.range;
    const float3 direction = normalize3(light.direction);
    // With range 50 the eye sits 100 units behind the origin, near is 0 and far is 150. Depth
    // therefore reaches 100 units towards the light but 50 past the origin, which keeps casters
    // standing well up-light.
    const Matrix4x4 lightView = lightLookTo(direction * (-2.0f * range), direction);
    const float centre = 2.0f * range;
    lightNear = centre - 2.0f * range;
    lightFar = centre + range;
    const Matrix4x4 projection =
        orthographicProjection(-range, range, -range, range, lightNear, lightFar);
    const Matrix4x4 lightViewProjection = multiply4x4(projection, lightView);
    // The whole render set is passed without culling, so casters keeps whatever an earlier spot or
    // point light left there.
    drawMap(context, "directional shadow map", view, view.scene->renderSet.members,
            lightViewProjection);
    // The rightmost matrix acts first: world to light clip space, then clip to texture
    // coordinates.
    return multiply4x4(clipToTexture(), lightViewProjection);
}

Matrix4x4 ShadowMapper::renderSpot(DeviceContext& context, const LightComponent& light,
                                   const RenderView& view) {
    const Matrix4x4 lightView = lightLookTo(light.position, normalize3(light.direction));
    // Geometry nearer than one unit to the light is clipped from the map, and the range has to
    // exceed 1 for the projection to make sense.
    lightNear = 1.0f;
    lightFar = light.range;
    const Matrix4x4 projection = perspectiveProjection(light.outerAngle, 1.0f, lightNear, lightFar);
    // cullEntities appends, so without this the previous light's casters would be drawn again.
    casters.clear();
    cullEntities(projection, lightView, view.scene->renderSet.members, casters);
    const Matrix4x4 lightViewProjection = multiply4x4(projection, lightView);
    drawMap(context, "spot shadow map", view, casters, lightViewProjection);
    return multiply4x4(clipToTexture(), lightViewProjection);
}

Matrix4x4 ShadowMapper::renderPoint(DeviceContext& context, const LightComponent& light,
                                    const RenderView& view) {
    lightNear = 1.0f;
    lightFar = light.range;
    // One projection serves every face; only the view changes inside the loop.
    const Matrix4x4 projection = cubeFaceProjection(lightNear, lightFar);
    for (uint32_t face = 0; face < 6; ++face) {
        const Matrix4x4 faceView = cubeFaceView(light.position, face);
        casters.clear();
        cullEntities(projection, faceView, view.scene->renderSet.members, casters);
        const Matrix4x4 lightViewProjection = multiply4x4(projection, faceView);
        // The pass is scoped to the loop body, so it is destroyed before the next face's pass is
        // opened.
        RenderPass pass(context, {.name = "point shadow cube",
                                  .depth = shadowCube.faceDepthStencilViews[face].get(),
                                  .viewport = cubeViewport,
                                  .clearDepth = 1.0f});
        drawShadowQueue(context, view, casters, shadowQueue, lightViewProjection);
        faceShadowMatrices[face] = multiply4x4(clipToTexture(), lightViewProjection);
    }
    return faceShadowMatrices[0];
}

} // namespace Vantor
