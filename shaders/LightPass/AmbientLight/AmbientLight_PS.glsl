#version 450
#extension GL_GOOGLE_include_directive : require
#include "ambient_light.glsl"

// The ambient pass without occlusion (blended additively into target 0).
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 colour;

void main() { colour = vec4(ambientPassColour(ivec2(gl_FragCoord.xy), 1.0), 0.0); }
