/*
 * Fits one square orthographic shadow map to each depth slice of the camera's view and draws
 * casters into it. The split list sets the number of slices, so changing it rebuilds the map
 * array, resets the matrices and reapplies the filter widths together. During rendering each slice
 * becomes a box in light space, and that one box supplies the projection, the sampling matrix and
 * the culling bounds, which keeps them in agreement.
 */
#include "renderer/cascades.h"

#include "cameras/base_camera.h"
#include "entities/components.h"
#include "graphics/render_pass.h"
#include "renderer/light_space.h"
#include "renderer/render_view.h"
#include "renderer/shadow_mapper.h"
#include "scenes/bounds.h"
#include "scenes/scene.h"
#include "simulation/math_functions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vantor {

Cascades::Cascades(GraphicsDevice& device, uint32_t size, std::span<const float> splits,
                   std::span<const uint32_t> filterSizes)
    : device(&device), size(size), texelSize(1.0f / float(size)) {
    // Stored before setSplits, which ends by applying them; in the other order every cascade would
    // start with width 1.
    requestedFilterSizes.assign(filterSizes.begin(), filterSizes.end());
    setSplits(splits);
}

void Cascades::setSplits(std::span<const float> percentages) {
    splitPercentages.assign(percentages.begin(),
                            percentages.begin() +
                                std::min<size_t>(percentages.size(), maxCascades));
    // NaN passes through std::clamp unchanged and would break the ordering std::sort relies on, so
    // it becomes 1 first.
    for (float& split : splitPercentages)
        split = std::isnan(split) ? 1.0f : std::clamp(split, 0.0f, 1.0f);
    std::sort(splitPercentages.begin(), splitPercentages.end());
    if (splitPercentages.empty())
        splitPercentages.push_back(1.0f);
    // Overwrites the largest split instead of adding one: 0.5, 0.1, 0.3 sorts to 0.1, 0.3, 0.5 and
    // ends as 0.1, 0.3, 1.0.
    splitPercentages.back() = 1.0f;
    cascadeCount = static_cast<uint32_t>(splitPercentages.size());
    cascadeMaps = DepthTextureArray(*device, size, size, cascadeCount);
    viewport = {0.0f, 0.0f, float(size), float(size), 0.0f, 1.0f};
    texelSize = 1.0f / float(size);
    shadowMatrices.fill(Matrix4x4::identity());
    lightFarPlanes.fill(0.0f);
    // Passes a copy, because setFilterSizes assigns to requestedFilterSizes and a vector may not
    // be assigned from its own elements.
    setFilterSizes(std::vector<uint32_t>(requestedFilterSizes));
}

void Cascades::setFilterSizes(std::span<const uint32_t> sizes) {
    requestedFilterSizes.assign(sizes.begin(), sizes.end());
    // Widths beyond the cascade count are left out here but stay in requestedFilterSizes for a
    // later, longer split list.
    filterSizes.assign(cascadeCount, 1u);
    std::copy_n(sizes.begin(), std::min<size_t>(sizes.size(), cascadeCount), filterSizes.begin());
}

float Cascades::cascadeNear(uint32_t index, float cameraNear, float cameraFar) const {
    return index == 0 || !contiguous ? cameraNear : cameraFar * splitPercentages[index - 1];
}

float Cascades::cascadeFar(uint32_t index, float cameraFar) const {
    return cameraFar * splitPercentages[index];
}

// With splits 0.1, 0.3, 1.0, a far distance of 100 and geometry between 12 and 25, cascade 0 ends
// too early (10 < 11.88), cascade 1 is read, and cascade 2 starts too late (30 > 25.25).
bool Cascades::isRead(uint32_t index, float cameraFar, float nearest, float farthest) const {
    const bool startsInReach = index == 0 || cascadeFar(index - 1, cameraFar) < farthest * 1.01f;
    return startsInReach && cascadeFar(index, cameraFar) >= nearest * 0.99f;
}

bool Cascades::hasMaps() const {
    return cascadeMaps.shaderResourceView &&
           cascadeMaps.sliceDepthStencilViews.size() == cascadeCount &&
           std::all_of(cascadeMaps.sliceDepthStencilViews.begin(),
                       cascadeMaps.sliceDepthStencilViews.end(),
                       [](const auto& view) { return view != nullptr; });
}

Matrix4x4 LightBox::projection() const {
    return orthographicProjection(low.x, high.x, low.y, high.y, low.z, high.z);
}

LightBox cascadeBox(const BaseCamera& camera, const Matrix4x4& cameraToLight, float nearZ,
                    float farZ, float range, uint32_t mapSize) {
    const float tangent = std::tan(camera.verticalFov * 0.5f);
    float3 low{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
               std::numeric_limits<float>::max()};
    float3 high = -low;
    for (const float z : {nearZ, farZ}) {
        const float y = z * tangent, x = y * camera.aspect;
        for (const float sx : {-1.0f, 1.0f}) {
            for (const float sy : {-1.0f, 1.0f}) {
                const float4 corner =
                    transformHomogeneous(cameraToLight, float4{sx * x, sy * y, z, 1.0f});
                low = {std::min(low.x, corner.x), std::min(low.y, corner.y),
                       std::min(low.z, corner.z)};
                high = {std::max(high.x, corner.x), std::max(high.y, corner.y),
                        std::max(high.z, corner.z)};
            }
        }
    }
    // One texel to spare on each side, for the snapped centre.
    const float fitted = 0.5f * std::max(high.x - low.x, high.y - low.y);
    // Dividing by mapSize - 2 leaves room for the two spare texels, so the box is exactly mapSize
    // texels wide: bounds 1022 wide on a 1024 map give a texel of 1, a half of 512 and a box of
    // 1024. mapSize must be above 2.
    const float texel = 2.0f * fitted / float(mapSize - 2);
    const float half = fitted + texel;
    // Rounding down moves the centre by less than one texel, which the spare texel absorbs. Depth
    // needs no snapping, as it does not shift the texel grid.
    const float centreX = std::floor(0.5f * (low.x + high.x) / texel) * texel;
    const float centreY = std::floor(0.5f * (low.y + high.y) / texel) * texel;
    return {{centreX - half, centreY - half, low.z - 2.0f * range},
            {centreX + half, centreY + half, high.z}};
}

void Cascades::render(DeviceContext& context, const LightComponent& light, const RenderView& view) {
    const BaseCamera& camera = *view.camera;
    const float3 direction = normalize3(light.direction);
    // Built from the light alone, never from the camera, so the grid that cascadeBox snaps to
    // stays fixed in the world while the camera moves.
    const Matrix4x4 lightView = lightLookTo(direction * (-2.0f * light.range), direction);
    const Matrix4x4 cameraToLight = multiply4x4(lightView, camera.inverseView);
    for (uint32_t i = 0; i < cascadeCount; ++i) {
        const LightBox box =
            cascadeBox(camera, cameraToLight, cascadeNear(i, camera.nearZ, camera.farZ),
                       cascadeFar(i, camera.farZ), light.range, size);
        lightFarPlanes[i] = box.high.z;
        const Matrix4x4 lightViewProjection = multiply4x4(box.projection(), lightView);
        shadowMatrices[i] = multiply4x4(clipToTexture(), lightViewProjection);
        // A skipped map is not cleared either and keeps its earlier depths; its matrix and far
        // plane are already current.
        if (!isRead(i, camera.farZ, view.geometryNearestDepth, view.geometryFarthestDepth))
            continue;
        // What lies outside the box is clipped away: leaving it out draws the same map.
        casters.clear();
        cullEntitiesInBox(lightView, box.low, box.high, view.scene->renderSet.members, casters);
        RenderPass pass(context, {.name = "shadow cascades",
                                  .depth = cascadeMaps.sliceDepthStencilViews[i].get(),
                                  .viewport = viewport,
                                  .clearDepth = 1.0f});
        drawShadowQueue(context, view, casters, shadowQueue, lightViewProjection);
    }
}

} // namespace Vantor
