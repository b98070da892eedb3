#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "atmosphere_layer.glsl"

// The kept inscattering table starts as single scattering: Rayleigh in rgb, the red channel of
// Mie in alpha (the sky recovers Mie's other channels from the ratio of the coefficients).
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler3D deltaRayleigh;
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT + 1)) uniform sampler3D deltaMie;
layout(location = 0) out vec4 inscatter;

void main() {
    const ivec3 texel = ivec3(ivec2(gl_FragCoord.xy), layerConstants.layer);
    inscatter = vec4(texelFetch(deltaRayleigh, texel, 0).rgb, texelFetch(deltaMie, texel, 0).r);
}
