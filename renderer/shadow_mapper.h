#pragma once

#include "assets/renderable.h"
#include "graphics/render_targets.h"
#include "simulation/matrix.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Vantor {

class DeviceContext;
class GraphicsDevice;
struct EntityRecord;
struct LightComponent;
struct RenderView;

// Queues the candidates' shadow draws by squared distance from the view's camera and draws, in
// that order, those whose pass mask meets the view's, with `lightViewProjection`.
void drawShadowQueue(DeviceContext& context, const RenderView& view,
                     const std::vector<EntityRecord*>& candidates, RenderQueue& queue,
                     const Matrix4x4& lightViewProjection);

// Renders the depth maps of shadowed lights: one square map for a directional or spot light,
// a cube for a point light. Every render returns the shadow matrix (texture space from world
// space) that the light's pass reads the map with.
class ShadowMapper {
public:
    ShadowMapper(GraphicsDevice& device, uint32_t mapSize, uint32_t cubeSize);

    // Renders the map of the light's type and returns its shadow matrix; a light that is not
    // directional, point or spot renders nothing and returns the identity.
    Matrix4x4 render(DeviceContext& context, const LightComponent& light, const RenderView& view);

    // The maps were created: a light can be drawn with its shadow.
    bool hasMap() const { return shadowMap.depthStencilView && shadowMap.shaderResourceView; }
    bool hasCube() const;

    DepthTexture shadowMap;
    DepthTextureCube shadowCube;
    D3D11_VIEWPORT mapViewport{};
    D3D11_VIEWPORT cubeViewport{};
    uint32_t mapSize;
    uint32_t cubeSize;
    float mapTexelSize;
    float cubeTexelSize;
    RenderQueue shadowQueue;
    // The casters culled against the light's frustum (spot lights and cube faces).
    std::vector<EntityRecord*> casters;
    // Near and far of the last light projection.
    float lightNear = 0.0f;
    float lightFar = 0.0f;
    // The shadow matrix of each cube face of the last point light, in face order.
    std::array<Matrix4x4, 6> faceShadowMatrices;

private:
    Matrix4x4 renderDirectional(DeviceContext& context, const LightComponent& light,
                                const RenderView& view);
    Matrix4x4 renderSpot(DeviceContext& context, const LightComponent& light,
                         const RenderView& view);
    Matrix4x4 renderPoint(DeviceContext& context, const LightComponent& light,
                          const RenderView& view);
    void drawMap(DeviceContext& context, std::string_view passName, const RenderView& view,
                 const std::vector<EntityRecord*>& candidates, const Matrix4x4& lightViewProjection);
};

} // namespace Vantor
