#version 450
#extension GL_GOOGLE_include_directive : require
#include "sslr.glsl"
#include "reflection_cones.glsl"

// Puts back each pixel's specular reflection after the subtract pass took the probes' term
// out: where the ray found a hit, the colour pyramid read over the cone of the surface's
// roughness, scaled by its reflectance; blended with the probes' term by the ray's confidence,
// which fades with roughness, at the screen's edge and for rays turning back towards the
// camera. Where no ray hit, the probes' term returns unchanged.
layout(binding = TEXTURE_UNIT(SSLR_DEPTH_SLOT)) uniform sampler2D depthBuffer;
layout(binding = TEXTURE_UNIT_SAMPLER1(SSLR_CONE_COLOUR_SLOT)) uniform sampler2D colourChain;
layout(binding = TEXTURE_UNIT(SSLR_CONE_RAY_SLOT)) uniform sampler2D rays;
layout(binding = TEXTURE_UNIT(SSLR_CONE_NORMAL_SLOT)) uniform sampler2D normals;
layout(binding = TEXTURE_UNIT(SSLR_CONE_SPECULAR_SLOT)) uniform sampler2D specular;
layout(binding = TEXTURE_UNIT(SSLR_CONE_INDIRECT_SLOT)) uniform sampler2D indirectSpecular;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = VARYING_VIEWRAY) in vec3 viewRay;
layout(location = 0) out vec4 colour;

void main() {
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec3 probes = texelFetch(indirectSpecular, pixel, 0).rgb;
    colour = vec4(probes, 0.0);
    vec4 ray = texelFetch(rays, pixel, 0);
    if (ray.w <= 0.0)
        return;
    float depth = texelFetch(depthBuffer, pixel, 0).r;
    vec3 position = viewPositionFromDepth(viewRay, depth);
    vec4 normalRoughness = texelFetch(normals, pixel, 0);
    vec3 normal = decodeNormal(normalRoughness.xy);
    float roughness = clamp(normalRoughness.z, 0.0, 1.0);
    vec3 toEye = normalize(-position);
    vec3 reflected = reflect(-toEye, normal);

    vec4 gathered = gatherCone(colourChain, colourChain, false, texCoord, ray.xy, sslr.mipSize,
                               coneTangent(roughness), sslr.mipCount - 1.0);
    vec3 f0 = texelFetch(specular, pixel, 0).rgb;
    vec3 screen = gathered.rgb * reflectance(f0, roughness, clamp(dot(normal, toEye), 0.0, 1.0));
    float confidence = ray.w * (1.0 - roughness) * towardsCameraFade(reflected) *
                       screenEdgeFade(ray.xy, sslr.fadeStart, sslr.fadeEnd);
    colour = vec4(mix(probes, screen, clamp(confidence, 0.0, 1.0)), 0.0);
}
