#pragma once

#include "assets/renderable.h"
#include "graphics/render_targets.h"
#include "simulation/matrix.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace Vantor {

class BaseCamera;
class DeviceContext;
struct EntityRecord;
class GraphicsDevice;
struct LightComponent;
struct RenderView;

// Cascaded shadow maps for a directional light: the camera's view range is cut into slices at
// percentages of its far distance, and each slice gets its own square map fitted around it, so
// that the texels near the camera are small and the far ones large.
class Cascades {
public:
    static constexpr uint32_t maxCascades = 16;

    Cascades(GraphicsDevice& device, uint32_t size, std::span<const float> splits,
             std::span<const uint32_t> filterSizes);

    // Percentages of the camera's far distance at which the slices end, ascending. More than
    // 16 keep the first 16; none give the single split 1.0. Values are clamped to [0, 1] and
    // sorted, and the last is always 1.0, so the slices cover the whole range in order.
    // Rebuilds the map array for the new count.
    void setSplits(std::span<const float> percentages);
    // The filter width (in texels) of each cascade in order; cascades without a value take 1.
    void setFilterSizes(std::span<const uint32_t> sizes);
    // Fits the cascades to the view and draws the maps that the view's pixels read (all of them
    // unless the view knows the depths of its geometry); the matrices of all are updated.
    void render(DeviceContext& context, const LightComponent& light, const RenderView& view);
    // Whether a pixel between the depths `nearest` and `farthest` can read cascade `index`: a
    // pixel reads the first cascade whose far distance is not nearer than the pixel. The depths
    // are widened by 1 % for the depth buffer's rounding.
    bool isRead(uint32_t index, float cameraFar, float nearest, float farthest) const;

    // The camera-space depth range of cascade `index`.
    float cascadeNear(uint32_t index, float cameraNear, float cameraFar) const;
    float cascadeFar(uint32_t index, float cameraFar) const;

    bool hasMaps() const;

    GraphicsDevice* device;
    std::vector<float> splitPercentages;
    std::vector<uint32_t> filterSizes;
    DepthTextureArray cascadeMaps;
    D3D11_VIEWPORT viewport{};
    uint32_t size;
    uint32_t cascadeCount = 0;
    float texelSize;
    // Every cascade starts where the one before it ends; otherwise each starts at the camera's
    // near plane.
    bool contiguous = true;
    std::array<Matrix4x4, maxCascades> shadowMatrices{};
    std::array<float, maxCascades> lightFarPlanes{};
    RenderQueue shadowQueue;
    // The casters inside the cascade being drawn.
    std::vector<EntityRecord*> casters;

private:
    // The filter sizes as last given, re-applied when the count changes.
    std::vector<uint32_t> requestedFilterSizes;
};

// The box of light space one cascade's orthographic map covers: the camera frustum slice
// between `nearZ` and `farZ`, carried into light space by `cameraToLight`, inside a square
// around its bounds, from 2 * `range` in front of them (for casters between the light and the
// slice) to their back. The square's centre is snapped to whole texels of a `mapSize` map, so
// that the shadow edges of still objects stay put while the camera moves.
struct LightBox {
    float3 low;
    float3 high;

    Matrix4x4 projection() const;
};
LightBox cascadeBox(const BaseCamera& camera, const Matrix4x4& cameraToLight, float nearZ,
                    float farZ, float range, uint32_t mapSize);

} // namespace Vantor
