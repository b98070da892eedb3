#version 450
#extension GL_GOOGLE_include_directive : require
#include "hiz_reflections.glsl"
#include "reflection_cones.glsl"

// Adds each pixel's reflection: a cone along its ray, as wide as the surface is rough, gathered
// from the colour pyramid weighted by the visibility pyramid, scaled by the surface's
// reflectance and gloss, and faded where the hit nears the screen's edge or the ray turns back
// towards the camera.
layout(binding = TEXTURE_UNIT(HIZ_CONE_PYRAMID_SLOT)) uniform sampler2D depthPyramid;
layout(binding = TEXTURE_UNIT_SAMPLER1(HIZ_CONE_VISIBILITY_SLOT)) uniform sampler2D visibility;
layout(binding = TEXTURE_UNIT_SAMPLER1(HIZ_CONE_COLOUR_SLOT)) uniform sampler2D colourChain;
layout(binding = TEXTURE_UNIT(HIZ_CONE_RAY_SLOT)) uniform sampler2D rays;
layout(binding = TEXTURE_UNIT(HIZ_CONE_NORMAL_SLOT)) uniform sampler2D normals;
layout(binding = TEXTURE_UNIT(HIZ_CONE_SPECULAR_SLOT)) uniform sampler2D specular;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = VARYING_VIEWRAY) in vec3 viewRay;
layout(location = 0) out vec4 colour;

void main() {
    colour = vec4(0.0);
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec4 ray = texelFetch(rays, pixel, 0);
    if (ray.w <= 0.0)
        return;
    float depth = texelFetch(depthPyramid, pixel, 0).r;
    vec3 position = viewPositionFromDepth(viewRay, depth);
    vec4 normalRoughness = texelFetch(normals, pixel, 0);
    vec3 normal = decodeNormal(normalRoughness.xy);
    float roughness = clamp(normalRoughness.z, 0.0, 1.0);
    vec3 toEye = normalize(-position);
    vec3 reflected = reflect(-toEye, normal);

    vec4 gathered = gatherCone(colourChain, visibility, true, texCoord, ray.xy, hiZ.mipSize,
                               coneTangent(roughness), float(hiZ.mipCount - 1));
    float fade = screenEdgeFade(ray.xy, 0.9, 1.0) * towardsCameraFade(reflected) * gathered.a;
    vec3 f0 = texelFetch(specular, pixel, 0).rgb;
    vec3 weight = reflectance(f0, roughness, clamp(dot(normal, toEye), 0.0, 1.0)) *
                  (1.0 - roughness);
    colour = vec4(gathered.rgb * weight * fade * hiZ.intensity, 0.0);
}
