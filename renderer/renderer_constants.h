#pragma once

// The constant-buffer records the renderer fills, laid out as the shaders read them (std140,
// matrices in the engine's storage, read as row_major).

#include "entities/components.h"
#include "platform/math/types.h"
#include "shaders/Include/binding_slots.h"
#include "simulation/matrix.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Vantor {

struct ViewConstants {
    Matrix4x4 inverseView;
    Matrix4x4 inverseProjection;
    Matrix4x4 textureProjection;
    float depthScale = 0.0f;
    float depthOffset = 0.0f;
    float inverseWidth = 0.0f;
    float inverseHeight = 0.0f;
    float3 cameraPosition;
    float frameTime = 0.0f;
    uint32_t environmentMipLevel = 0;
    float verticalFieldOfView = 0.0f;
    float padding[2] = {0.0f, 0.0f};
};
static_assert(sizeof(ViewConstants) == 240);
static_assert(offsetof(ViewConstants, textureProjection) == 128);
static_assert(offsetof(ViewConstants, depthScale) == 192);
static_assert(offsetof(ViewConstants, cameraPosition) == 208);
static_assert(offsetof(ViewConstants, frameTime) == 220);
static_assert(offsetof(ViewConstants, environmentMipLevel) == 224);
static_assert(offsetof(ViewConstants, verticalFieldOfView) == 228);

struct ObjectConstants {
    Matrix4x4 worldViewProjection;
    Matrix4x4 previousWorldViewProjection;
    Matrix4x4 viewNormalMatrix;
};
static_assert(sizeof(ObjectConstants) == 192);

inline constexpr uint32_t maxBones = 96;

struct SkinnedObjectConstants {
    ObjectConstants object;
    std::array<Matrix3x4, maxBones> bones;
};
static_assert(sizeof(SkinnedObjectConstants) == 4800);
static_assert(offsetof(SkinnedObjectConstants, bones) == 192);

struct MaterialConstants {
    std::array<float4, 7> rows;
};
static_assert(sizeof(MaterialConstants) == 112);

// The depth-only draws into shadow maps: the light's view-projection times the entity's world
// matrix, and the material's texture-coordinate transform (its rows 3-6).
struct ShadowObjectConstants {
    Matrix4x4 lightWorldViewProjection;
};
static_assert(sizeof(ShadowObjectConstants) == 64);

struct ShadowMaterialConstants {
    std::array<float4, 4> textureTransformRows;
};
static_assert(sizeof(ShadowMaterialConstants) == 64);

struct SkinnedShadowObjectConstants {
    ShadowObjectConstants object;
    std::array<Matrix3x4, maxBones> bones;
};
static_assert(sizeof(SkinnedShadowObjectConstants) == 4672);

// Four float4 groups: colour; position, range; direction, outer angle; inner angle, falloff,
// type, shadow mode (the type and mode keep their integer bits).
struct LightRecord {
    float4 colour;
    float3 position;
    float range = 0.0f;
    float3 direction;
    float outerAngle = 0.0f;
    float innerAngle = 0.0f;
    float falloff = 0.0f;
    int32_t lightType = 0;
    int32_t shadowMode = 0;
};
static_assert(sizeof(LightRecord) == 64);

inline constexpr uint32_t maxForwardLights = 16;

struct ForwardLightConstants {
    std::array<LightRecord, maxForwardLights> lights;
    uint32_t lightCount = 0;
    uint32_t padding[3] = {0, 0, 0};
};
static_assert(sizeof(ForwardLightConstants) == 1040);
static_assert(offsetof(ForwardLightConstants, lightCount) == 1024);

using LightConstants = LightRecord;

// A light of any kind as the programs that shade several at once read it, in view space, with
// what is the same for every pixel worked out once, so the shader treats every kind alike: a
// directional light is a light without distance attenuation, placed the way it shines from, and
// a directional or point light has a cone that lets everything through.
struct ListedLight {
    float4 colour;
    // The light's position, or for a directional light its direction reversed; 1 / range², the
    // range kept above 1e-4.
    float3 position;
    float inverseRangeSquared = 0.0f;
    // The spot's direction, of unit length, and the cosine of half its outer angle.
    float3 spotDirection;
    float cosOuter = -2.0f;
    // 1 / (cosine of half the inner angle - cosOuter).
    float coneScale = 1.0f;
    float falloff = 1.0f;
    // 1, or 0 for a directional light.
    float positional = 1.0f;
    float padding = 0.0f;
};
static_assert(sizeof(ListedLight) == 64);

// Unshadowed lights that one light pass shades together; its program knows how many.
struct LightListConstants {
    std::array<ListedLight, LIGHTS_PER_PASS> lights;
};
static_assert(sizeof(LightListConstants) == 64 * LIGHTS_PER_PASS);

struct ShadowedLightConstants {
    LightRecord light;
    Matrix4x4 shadowMatrix;
    float texelSize = 0.0f;
    float2 shadowParams;
    float farPlane = 0.0f;
    float depthScale = 0.0f;
    float depthOffset = 0.0f;
    float padding[2] = {0.0f, 0.0f};
};
static_assert(sizeof(ShadowedLightConstants) == 160);
static_assert(offsetof(ShadowedLightConstants, texelSize) == 128);
static_assert(offsetof(ShadowedLightConstants, farPlane) == 140);

struct CascadeConstants {
    LightRecord light;
    std::array<Matrix4x4, 16> shadowMatrices;
    std::array<float, 16> cascadeFar;
    std::array<uint32_t, 16> filterSizes;
    std::array<float, 16> lightFarPlanes;
    float texelSize = 0.0f;
    uint32_t cascadeCount = 0;
    float2 shadowParams;
};
static_assert(sizeof(CascadeConstants) == 1296);
static_assert(offsetof(CascadeConstants, cascadeFar) == 1088);
static_assert(offsetof(CascadeConstants, filterSizes) == 1152);
static_assert(offsetof(CascadeConstants, lightFarPlanes) == 1216);
static_assert(offsetof(CascadeConstants, texelSize) == 1280);

struct PointShadowConstants {
    LightRecord light;
    std::array<Matrix4x4, 6> faceMatrices;
    float texelSize = 0.0f;
    float2 shadowParams;
    float farPlane = 0.0f;
    float depthScale = 0.0f;
    float depthOffset = 0.0f;
    float padding[2] = {0.0f, 0.0f};
};
static_assert(sizeof(PointShadowConstants) == 480);
static_assert(offsetof(PointShadowConstants, texelSize) == 448);
static_assert(offsetof(PointShadowConstants, farPlane) == 460);

struct ProbeRecord {
    float3 boxCentre;
    float weight = 0.0f;
    float3 boxExtents;
    uint32_t used = 1;
    float3 viewPosition;
    float unused = 0.0f;
    Matrix4x4 viewToBox;
};
static_assert(sizeof(ProbeRecord) == 112);

struct ProbeConstants {
    std::array<ProbeRecord, 8> probes;
    uint32_t probeCount = 0;
    uint32_t lastMipLevel = 0;
    // 1 when the global probe's cube is bound.
    uint32_t hasGlobalProbe = 0;
    uint32_t padding = 0;
};
static_assert(sizeof(ProbeConstants) == 912);
static_assert(offsetof(ProbeConstants, probeCount) == 896);

LightRecord lightRecord(const LightComponent& light);

// A copy of the light with its position carried by V and its direction turned by V's upper
// 3 x 3 (not renormalised).
LightComponent transformLightToView(const LightComponent& light, const Matrix4x4& v);

// The light with its position and direction in view space, as every lighting shader reads it:
// a directional light turns its direction, a point light carries its position, a spot light
// both.
LightRecord viewSpaceLight(const LightComponent& light, const Matrix4x4& view);

// A light from viewSpaceLight, as a light list holds it. The cone matches the single-light
// programs': falloff and the span between the cones are kept above 1e-4.
ListedLight listedLight(const LightRecord& light);

} // namespace Vantor
