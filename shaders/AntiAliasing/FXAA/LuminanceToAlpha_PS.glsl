#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// The pixel's colour with its luminance in alpha, so that the filter pass finds edges from one
// channel. The square root spaces the luminance roughly as the eye does: a step between two dark
// greys counts about as much as one between two light greys of the same visible contrast.
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D scene;
layout(location = 0) out vec4 colourAndLuma;

void main() {
    const vec3 colour = texelFetch(scene, ivec2(gl_FragCoord.xy), 0).rgb;
    const float luma = sqrt(max(dot(colour, vec3(0.299, 0.587, 0.114)), 0.0));
    colourAndLuma = vec4(colour, luma);
}
