#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// The pixel's perceptual luminance, alone, for the filter pass to find edges in. The square root
// spaces the luminance roughly as the eye does: a step between two dark greys counts about as
// much as one between two light greys of the same visible contrast.
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D scene;
layout(location = 0) out float luma;

void main() {
    const vec3 colour = texelFetch(scene, ivec2(gl_FragCoord.xy), 0).rgb;
    luma = sqrt(max(dot(colour, vec3(0.299, 0.587, 0.114)), 0.0));
}
