// The shadow of a light over the G-buffer: define exactly one of SHADOW_MAP (a spot light or a
// directional light with one map), SHADOW_CASCADES (a directional light with cascades) or
// SHADOW_CUBE (a point light) before including. Declares the light's constants and
// shadowVisibility, the share of the light that reaches a view-space surface point.
//
// The maps are read through the comparison sampler, a few bilinear taps spread over the filter
// width, so edges are soft and free of stair steps. Two offsets keep a surface from shadowing
// itself (acne) without lifting shadows visibly off their casters: the lookup point moves off
// the surface along its normal by shadowParams.x texels, and toward the light by half a texel
// (the depth values' own rounding) plus a slope-scaled amount: shadowParams.y tenths of a
// texel, plus half the filter width, times the tangent of the angle between the normal and the
// light. A texel is measured at the surface point, so the
// offsets stay in step with the map's resolution there.
#ifndef VANTOR_SHADOWED_LIGHT_GLSL
#define VANTOR_SHADOWED_LIGHT_GLSL

#include "binding_model.glsl"
#include "lighting.glsl"
#include "view_constants.glsl"

#if defined(SHADOW_CASCADES)
layout(std140, binding = CONSTANT_BUFFER(LIGHT_CONSTANTS_SLOT)) uniform CascadeConstants {
    LightRecord light;
    layout(row_major) mat4 shadowMatrices[16];
    vec4 cascadeFar[4];    // sixteen floats: camera-space depth where each cascade ends
    uvec4 filterSizes[4];  // sixteen filter widths in texels
    vec4 lightFarPlanes[4];
    float texelSize;
    uint cascadeCount;
    float shadowParamX;
    float shadowParamY;
}
lightConstants;
layout(binding = TEXTURE_UNIT_SAMPLER1(SHADOW_MAP_SLOT)) uniform sampler2DArrayShadow shadowMap;
#elif defined(SHADOW_CUBE)
layout(std140, binding = CONSTANT_BUFFER(LIGHT_CONSTANTS_SLOT)) uniform PointShadowConstants {
    LightRecord light;
    layout(row_major) mat4 faceMatrices[6];
    float texelSize;
    float shadowParamX;
    float shadowParamY;
    float farPlane;
    float depthScale;
    float depthOffset;
}
lightConstants;
layout(binding = TEXTURE_UNIT_SAMPLER1(SHADOW_MAP_SLOT)) uniform samplerCubeShadow shadowMap;
#else
layout(std140, binding = CONSTANT_BUFFER(LIGHT_CONSTANTS_SLOT)) uniform ShadowedLightConstants {
    LightRecord light;
    layout(row_major) mat4 shadowMatrix;
    float texelSize;
    float shadowParamX;
    float shadowParamY;
    float farPlane;
    float depthScale;
    float depthOffset;
}
lightConstants;
layout(binding = TEXTURE_UNIT_SAMPLER1(SHADOW_MAP_SLOT)) uniform sampler2DShadow shadowMap;
#endif

// The direction toward the light from a view-space point.
vec3 towardLight(vec3 position) {
    LightRecord light = lightConstants.light;
    if (lightType(light) == LIGHT_DIRECTIONAL)
        return -normalize(light.directionOuter.xyz);
    return normalize(light.positionRange.xyz - position);
}

// The world-space point to look the map up at: moved off the surface along its normal and
// toward the light, by amounts measured in texels of `worldTexel` metres.
vec3 offsetLookupPoint(vec3 position, vec3 normal, float worldTexel, float filterWidth) {
    vec3 toLight = towardLight(position);
    float cosine = clamp(dot(normal, toLight), 0.05, 1.0);
    float tangent = min(sqrt(1.0 - cosine * cosine) / cosine, 10.0);
    float slopeTexels = 0.5 + (lightConstants.shadowParamY * 0.1 + 0.5 * filterWidth) * tangent;
    vec3 moved = position + normal * (lightConstants.shadowParamX * worldTexel) +
                 toLight * (slopeTexels * worldTexel);
    return (view.inverseView * vec4(moved, 1.0)).xyz;
}

// Metres per texel at a world point seen through a map's shadow matrix.
float worldTexelSize(mat4 shadowMatrix, vec3 world, float texelSize) {
    vec3 row0 = vec3(shadowMatrix[0][0], shadowMatrix[1][0], shadowMatrix[2][0]);
    float w = dot(vec4(shadowMatrix[0][3], shadowMatrix[1][3], shadowMatrix[2][3], shadowMatrix[3][3]),
                  vec4(world, 1.0));
    return abs(w) * texelSize / max(length(row0), 1e-12);
}

#if !defined(SHADOW_CUBE)
// Taps per axis for a filter of `width` texels: bilinear taps two texels apart cover it.
int tapsPerAxis(uint width) { return int(clamp((width + 1u) / 2u, 1u, 8u)); }

// The lit share of a map lookup at texture coordinate uv and reference depth (outside the
// map: lit).
float filteredShadow(vec3 coordinate, float layer, uint filterWidth) {
    if (any(lessThan(coordinate.xy, vec2(0.0))) || any(greaterThan(coordinate.xy, vec2(1.0))) ||
        coordinate.z >= 1.0)
        return 1.0;
    int taps = tapsPerAxis(filterWidth);
    float first = -float(taps - 1);
    float lit = 0.0;
    for (int y = 0; y < taps; ++y) {
        for (int x = 0; x < taps; ++x) {
            vec2 uv = coordinate.xy + vec2(first + 2.0 * x, first + 2.0 * y) *
                                          lightConstants.texelSize;
#if defined(SHADOW_CASCADES)
            lit += texture(shadowMap, vec4(uv, layer, coordinate.z));
#else
            lit += texture(shadowMap, vec3(uv, coordinate.z));
#endif
        }
    }
    return lit / float(taps * taps);
}
#endif

float shadowVisibility(vec3 position, vec3 normal) {
#if defined(SHADOW_CASCADES)
    uint cascade = 0u;
    while (cascade < lightConstants.cascadeCount &&
           position.z > lightConstants.cascadeFar[cascade / 4u][cascade % 4u])
        ++cascade;
    if (cascade >= lightConstants.cascadeCount)
        return 1.0;
    mat4 shadowMatrix = lightConstants.shadowMatrices[cascade];
    uint filterWidth = lightConstants.filterSizes[cascade / 4u][cascade % 4u];
    vec3 surfaceWorld = (view.inverseView * vec4(position, 1.0)).xyz;
    float texel = worldTexelSize(shadowMatrix, surfaceWorld, lightConstants.texelSize);
    vec4 projected =
        shadowMatrix * vec4(offsetLookupPoint(position, normal, texel, float(filterWidth)), 1.0);
    return filteredShadow(projected.xyz / projected.w, float(cascade), filterWidth);
#elif defined(SHADOW_CUBE)
    // The cube is read by direction; the reference depth comes from the distance along the
    // face's axis, as the face's projection stored it.
    vec3 lightWorld = (view.inverseView * vec4(lightConstants.light.positionRange.xyz, 1.0)).xyz;
    vec3 surfaceWorld = (view.inverseView * vec4(position, 1.0)).xyz;
    vec3 offset = surfaceWorld - lightWorld;
    float axisDistance = max(max(abs(offset.x), abs(offset.y)), abs(offset.z));
    float texel = 2.0 * axisDistance * lightConstants.texelSize;
    const float filterWidth = 3.0;
    vec3 direction = offsetLookupPoint(position, normal, texel, filterWidth) - lightWorld;
    float major = max(max(abs(direction.x), abs(direction.y)), abs(direction.z));
    float depth = lightConstants.depthScale + lightConstants.depthOffset / max(major, 1e-4);
    // Four taps around the direction, one texel apart on the cube face.
    vec3 side = normalize(cross(direction, abs(direction.y) < 0.9 * length(direction)
                                               ? vec3(0.0, 1.0, 0.0)
                                               : vec3(1.0, 0.0, 0.0)));
    vec3 up = normalize(cross(side, direction));
    float step = major * lightConstants.texelSize;
    float lit = 0.0;
    for (int i = 0; i < 4; ++i) {
        vec2 o = vec2((i & 1) == 0 ? -1.0 : 1.0, (i & 2) == 0 ? -1.0 : 1.0);
        lit += texture(shadowMap, vec4(direction + (side * o.x + up * o.y) * step, depth));
    }
    return lit * 0.25;
#else
    const uint filterWidth = 3u;
    vec3 surfaceWorld = (view.inverseView * vec4(position, 1.0)).xyz;
    float texel = worldTexelSize(lightConstants.shadowMatrix, surfaceWorld, lightConstants.texelSize);
    vec4 projected = lightConstants.shadowMatrix *
                     vec4(offsetLookupPoint(position, normal, texel, float(filterWidth)), 1.0);
    if (projected.w <= 0.0)
        return 1.0;
    return filteredShadow(projected.xyz / projected.w, 0.0, filterWidth);
#endif
}

#endif
