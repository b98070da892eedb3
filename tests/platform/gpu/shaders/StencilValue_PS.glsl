#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// The stencil value of a depth-stencil texture read through its stencil view, over 255.
layout(binding = TEXTURE_UNIT(0)) uniform usampler2D stencil;
layout(location = 0) out vec4 target;

void main() { target = vec4(float(texelFetch(stencil, ivec2(gl_FragCoord.xy), 0).r) / 255.0); }
