// The G-buffer as the light passes read it: its samplers, and the surface seen at a pixel.
#ifndef VANTOR_GBUFFER_INPUTS_GLSL
#define VANTOR_GBUFFER_INPUTS_GLSL

#include "binding_model.glsl"
#include "gbuffer_encoding.glsl"
#include "lighting.glsl"
#include "view_constants.glsl"

layout(binding = TEXTURE_UNIT(GBUFFER_SLOT_NORMAL)) uniform sampler2D gNormalRoughness;
layout(binding = TEXTURE_UNIT(GBUFFER_SLOT_ALBEDO)) uniform sampler2D gAlbedo;
layout(binding = TEXTURE_UNIT(GBUFFER_SLOT_SPECULAR)) uniform sampler2D gSpecular;
layout(binding = TEXTURE_UNIT(GBUFFER_SLOT_DEPTH)) uniform sampler2D gDepth;

// Everything but the position. A caller that leaves a channel unused does not pay for its read.
void readSurface(ivec2 pixel, inout Surface surface) {
    vec4 normalRoughness = texelFetch(gNormalRoughness, pixel, 0);
    surface.normal = decodeNormal(normalRoughness.xy);
    surface.albedo = texelFetch(gAlbedo, pixel, 0).rgb;
    surface.specular = texelFetch(gSpecular, pixel, 0).rgb;
    surface.roughness = normalRoughness.z;
}

// The surface at a pixel on its view ray (through the far plane); false on the sky, where
// nothing was drawn.
bool readSurfaceAt(ivec2 pixel, vec3 viewRay, out Surface surface) {
    float depth = texelFetch(gDepth, pixel, 0).r;
    if (depth >= 1.0)
        return false;
    surface.position = viewPositionFromDepth(viewRay, depth);
    readSurface(pixel, surface);
    return true;
}

#endif
