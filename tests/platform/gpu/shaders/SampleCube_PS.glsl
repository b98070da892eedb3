#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// A cube resource at slot 0 in the direction given.
layout(std140, binding = CONSTANT_BUFFER(0)) uniform Constants {
    vec4 direction;
};
layout(binding = TEXTURE_UNIT(0)) uniform samplerCube source;
layout(location = 0) out vec4 target;

void main() { target = textureLod(source, direction.xyz, 0.0); }
