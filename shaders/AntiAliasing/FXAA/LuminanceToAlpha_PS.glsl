#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "perceptual_luma.glsl"

// The pixel's perceptual luminance, alone, for the filter pass to find edges in.
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D scene;
layout(location = 0) out float luma;

void main() { luma = perceptualLuma(texelFetch(scene, ivec2(gl_FragCoord.xy), 0).rgb); }
