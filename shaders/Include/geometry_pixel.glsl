// The pixel stage of the G-buffer and forward programs. Define NORMAL_MAPPED to perturb the
// normal with the normal map, ALPHA_CLIP to cut away texels of opacity below one half, FORWARD
// to light the surface directly (blended over the lit image) instead of filling the G-buffer.
#ifndef VANTOR_GEOMETRY_PIXEL_GLSL
#define VANTOR_GEOMETRY_PIXEL_GLSL

#include "binding_model.glsl"
#include "gbuffer_encoding.glsl"
#include "lighting.glsl"
#include "material.glsl"
#include "view_constants.glsl"

layout(binding = TEXTURE_UNIT_SAMPLER10(MATERIAL_SLOT_DIFFUSE)) uniform sampler2D diffuseMap;
layout(binding = TEXTURE_UNIT_SAMPLER10(MATERIAL_SLOT_SPECULAR)) uniform sampler2D specularMap;
layout(binding = TEXTURE_UNIT_SAMPLER10(MATERIAL_SLOT_ROUGHNESS)) uniform sampler2D roughnessMap;
layout(binding = TEXTURE_UNIT_SAMPLER10(MATERIAL_SLOT_EMISSIVE)) uniform sampler2D emissiveMap;
#ifdef NORMAL_MAPPED
layout(binding = TEXTURE_UNIT_SAMPLER10(MATERIAL_SLOT_NORMAL)) uniform sampler2D normalMap;
#endif

layout(location = VARYING_GEOMETRY_TEXCOORD) in vec2 texCoord;
layout(location = VARYING_GEOMETRY_NORMAL) in vec3 interpolatedNormal;
layout(location = VARYING_GEOMETRY_CLIP) in vec4 clipPosition;
layout(location = VARYING_GEOMETRY_PREVIOUS_CLIP) in vec4 previousClipPosition;
#ifdef NORMAL_MAPPED
layout(location = VARYING_GEOMETRY_TANGENT) in vec4 interpolatedTangent;
#endif

#ifdef FORWARD
layout(std140, binding = CONSTANT_BUFFER(FORWARD_LIGHT_CONSTANTS_SLOT)) uniform ForwardLightConstants {
    LightRecord lights[16];
    uint lightCount;
}
forwardLights;

layout(location = 0) out vec4 outColour;
layout(location = 1) out vec4 outVelocity;
#else
layout(location = 0) out vec4 outNormalRoughness;
layout(location = 1) out vec4 outAlbedo;
layout(location = 2) out vec4 outSpecular;
layout(location = 3) out vec4 outVelocity;
layout(location = 4) out vec4 outEmissive;
#endif

vec3 surfaceNormal() {
    vec3 n = normalize(interpolatedNormal);
#ifdef NORMAL_MAPPED
    vec3 t = normalize(interpolatedTangent.xyz - n * dot(n, interpolatedTangent.xyz));
    vec3 b = cross(n, t) * interpolatedTangent.w;
    vec3 mapped = texture(normalMap, texCoord).xyz * 2.0 - 1.0;
    n = normalize(mat3(t, b, n) * mapped);
#endif
    return n;
}

#ifdef FORWARD
// The view-space position of this pixel, from its window position and depth.
vec3 pixelViewPosition() {
    vec2 ndc = vec2(gl_FragCoord.x * view.inverseWidth * 2.0 - 1.0,
                    1.0 - gl_FragCoord.y * view.inverseHeight * 2.0);
    vec4 p = view.inverseProjection * vec4(ndc, gl_FragCoord.z, 1.0);
    return p.xyz / p.w;
}
#endif

void main() {
    vec4 diffuse = texture(diffuseMap, texCoord) * material.diffuseOpacity;
#ifdef ALPHA_CLIP
    if (diffuse.a < 0.5)
        discard;
#endif
    vec3 n = surfaceNormal();
    vec3 specular = texture(specularMap, texCoord).rgb;
    float roughness = clamp(texture(roughnessMap, texCoord).r, 0.0, 1.0);
    vec3 emissive = material.emissiveFlag.rgb * diffuse.rgb + texture(emissiveMap, texCoord).rgb;
    vec2 velocity = screenVelocity(clipPosition, previousClipPosition);
#ifdef FORWARD
    Surface surface;
    surface.position = pixelViewPosition();
    surface.normal = gl_FrontFacing ? n : -n;
    surface.albedo = diffuse.rgb;
    surface.specular = specular;
    surface.roughness = roughness;
    vec3 colour = emissive + diffuse.rgb * AMBIENT_LIGHT;
    for (uint i = 0u; i < min(forwardLights.lightCount, 16u); ++i) {
        int type = lightType(forwardLights.lights[i]);
        if (type < LIGHT_DIRECTIONAL || type > LIGHT_SPOT)
            continue;
        vec3 d, s;
        shadeLight(forwardLights.lights[i], type, surface, d, s);
        colour += d + s;
    }
    outColour = vec4(colour, diffuse.a);
    outVelocity = vec4(velocity, 0.0, diffuse.a);
#else
    outNormalRoughness = vec4(encodeNormal(n), roughness, material.emissiveFlag.w);
    outAlbedo = vec4(diffuse.rgb, diffuse.a);
    outSpecular = vec4(specular, 1.0);
    outVelocity = vec4(velocity, 0.0, 0.0);
    outEmissive = vec4(emissive, 0.0);
#endif
}

#endif
