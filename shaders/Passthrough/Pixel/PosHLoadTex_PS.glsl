#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// The texel of resource slot 0 at the pixel's own position, unfiltered.
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D source;
layout(location = 0) out vec4 colour;

void main() { colour = texelFetch(source, ivec2(gl_FragCoord.xy), 0); }
