#version 450
#extension GL_GOOGLE_include_directive : require
#include "light_terms.glsl"

// The diffuse and specular light terms added together (blended additively into target 0).
layout(location = 0) out vec4 colour;

void main() { colour = vec4(lightTerms(ivec2(gl_FragCoord.xy)), 0.0); }
