// One light over the whole G-buffer: define LIGHT_TYPE before including, and one of the shadow
// kinds of shadowed_light.glsl for a shadowed light; or LIGHT_LIST and LIGHT_COUNT (2 ...
// LIGHTS_PER_PASS) for that many unshadowed lights of any kinds in one pass, with LIGHT_CONES too
// when spot lights are among them. Writes the diffuse term to target 0 and the specular term to
// target 1 (both added up over the lights).
#ifndef VANTOR_DEFERRED_LIGHT_GLSL
#define VANTOR_DEFERRED_LIGHT_GLSL

#include "gbuffer_inputs.glsl"
#include "view_constants.glsl"

#if defined(SHADOW_MAP) || defined(SHADOW_CASCADES) || defined(SHADOW_CUBE)
#define SHADOWED
#include "shadowed_light.glsl"
#elif defined(LIGHT_LIST)
#include "light_list.glsl"
#else
layout(std140, binding = CONSTANT_BUFFER(LIGHT_CONSTANTS_SLOT)) uniform LightConstants {
    LightRecord light;
}
lightConstants;
#endif

layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = VARYING_VIEWRAY) in vec3 viewRay;
layout(location = 0) out vec4 outDiffuse;
layout(location = 1) out vec4 outSpecular;

void main() {
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    float depth = texelFetch(gDepth, pixel, 0).r;
    if (depth >= 1.0)
        discard;
    Surface surface;
    surface.position = viewPositionFromDepth(viewRay, depth);
#ifdef LIGHT_LIST
    readSurface(pixel, surface);
    vec3 diffuse, specular;
    shadeLightList(surface, diffuse, specular);
#else
#if LIGHT_TYPE != LIGHT_DIRECTIONAL
    // Beyond its range a point or spot light adds nothing: skip the G-buffer reads and shading.
    vec3 toLight = lightConstants.light.positionRange.xyz - surface.position;
    float range = lightConstants.light.positionRange.w;
    if (dot(toLight, toLight) >= range * range)
        discard;
#endif
    readSurface(pixel, surface);
    vec3 diffuse, specular;
    shadeLight(lightConstants.light, LIGHT_TYPE, surface, diffuse, specular);
#ifdef SHADOWED
    if (any(greaterThan(diffuse + specular, vec3(0.0)))) {
        float visibility = shadowVisibility(surface.position, surface.normal);
        diffuse *= visibility;
        specular *= visibility;
    }
#endif
#endif
    outDiffuse = vec4(diffuse, 0.0);
    outSpecular = vec4(specular, 0.0);
}

#endif
