#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// The colour of pixel constant buffer 0.
layout(std140, binding = CONSTANT_BUFFER(0)) uniform Constants {
    vec4 colour;
};
layout(location = 0) out vec4 target;

void main() { target = colour; }
