#pragma once

#include "platform/math/types.h"
#include "simulation/matrix.h"
#include "simulation/rigid_body.h"

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vantor {

class IRenderable;
class AnimationData;

using EntityId = uint32_t;
using ComponentMask = uint64_t;

// Every component record begins with its type bit; code that holds an untyped component
// pointer reads the type from there.
struct TransformComponent {
    static constexpr uint64_t bit = 1;
    uint64_t typeBit = bit;
    Matrix3x4 world;
    Matrix4x4 previousWorldViewProjection;
};

// The bits of a pass mask. A render component's mask names the views that draw it; a view's mask
// names the components it draws: those whose mask shares a bit with it.
namespace PassMask {
// Drawn in camera views only.
inline constexpr uint32_t cameraViews = 1u << 0;
// Drawn in camera views and the faces of local environment probes.
inline constexpr uint32_t localProbes = 1u << 4;
// Drawn in camera views and the faces of every environment probe.
inline constexpr uint32_t allProbes = 1u << 8;
// What a camera view draws: all of the above.
inline constexpr uint32_t cameraView = cameraViews | localProbes | allProbes;
} // namespace PassMask

struct RenderComponent {
    static constexpr uint64_t bit = 2;
    uint64_t typeBit = bit;
    IRenderable* renderable = nullptr;
    uint32_t passMask = PassMask::localProbes;
};

namespace LightType {
inline constexpr int32_t Undefined = 0;
inline constexpr int32_t Directional = 1;
inline constexpr int32_t Point = 2;
inline constexpr int32_t Spot = 3;
} // namespace LightType

// The light pass copies colour, position with range, direction with outerAngle, and innerAngle
// with falloff, lightType and shadowMode as four groups of four floats: keep the packing.
struct LightComponent {
    static constexpr uint64_t bit = 4;
    uint64_t typeBit = bit;
    float4 colour;
    float3 position;
    float range = 0.0f;
    float3 direction;
    float outerAngle = 0.0f;
    float innerAngle = 0.0f;
    float falloff = 0.0f;
    int32_t lightType = LightType::Undefined;
    int32_t shadowMode = 0;
    float2 shadowParams;
};

struct AnimationComponent {
    static constexpr uint64_t bit = 8;
    uint64_t typeBit = bit;
    AnimationData* animationData = nullptr;
    std::vector<Matrix3x4> boneTransforms;
    std::string clipName;
    float time = 0.0f;
};

struct PhysicsComponent {
    static constexpr uint64_t bit = 16;
    uint64_t typeBit = bit;
    RigidBody body;
};

struct BoundingSphereRecord {
    float3 centre;
    float radius = FLT_MAX;
};

struct BoundingBoxRecord {
    float3 centre;
    float3 halfExtents{FLT_MAX, FLT_MAX, FLT_MAX};
};

// Defaults to an unbounded volume.
struct BoundingComponent {
    static constexpr uint64_t bit = 32;
    uint64_t typeBit = bit;
    BoundingSphereRecord sphere;
    BoundingBoxRecord box;
};

static_assert(offsetof(LightComponent, colour) == 8 && sizeof(LightComponent) == 8 + 4 * 16 + 8,
              "the light record's packing is read by the light pass");

} // namespace Vantor
