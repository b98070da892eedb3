#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// A 2D resource at slot 0: (u, v) at mip level lod.
layout(std140, binding = CONSTANT_BUFFER(0)) uniform Constants {
    vec4 coordinatesLod;
};
layout(binding = TEXTURE_UNIT(0)) uniform sampler2D source;
layout(location = 0) out vec4 target;

void main() { target = textureLod(source, coordinatesLod.xy, coordinatesLod.z); }
