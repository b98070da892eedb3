#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// The specular light reflected from the environment probes; none until probes are captured.
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = VARYING_VIEWRAY) in vec3 viewRay;
layout(location = 0) out vec4 colour;

void main() { colour = vec4(0.0); }
