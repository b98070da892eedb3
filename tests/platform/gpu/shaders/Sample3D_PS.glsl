#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// A volume resource at slot 0: (u, v, w).
layout(std140, binding = CONSTANT_BUFFER(0)) uniform Constants {
    vec4 coordinates;
};
layout(binding = TEXTURE_UNIT(0)) uniform sampler3D source;
layout(location = 0) out vec4 target;

void main() { target = textureLod(source, coordinates.xyz, 0.0); }
