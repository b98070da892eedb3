// What the ambient pass adds onto the light accumulation: the ambient light on the G-buffer's
// diffuse albedo, scaled by the occlusion (1 unoccluded), and the diffuse and specular light
// terms, in place of the combine pass. Compiled with PROBE_COUNT, the environment probes'
// reflections as well, in place of their own pass.
#ifndef VANTOR_AMBIENT_LIGHT_GLSL
#define VANTOR_AMBIENT_LIGHT_GLSL

#include "gbuffer_inputs.glsl"
#include "light_terms.glsl"
#ifdef PROBE_COUNT
#include "indirect_specular.glsl"
layout(location = VARYING_VIEWRAY) in vec3 viewRay;
#endif

vec3 ambientPassColour(ivec2 pixel, float occlusion) {
    vec3 albedo = texelFetch(gAlbedo, pixel, 0).rgb;
    vec3 colour = albedo * AMBIENT_LIGHT * occlusion + lightTerms(pixel);
#ifdef PROBE_COUNT
    colour += indirectSpecular(pixel, viewRay);
#endif
    return colour;
}

#endif
