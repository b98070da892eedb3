#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// The comparison of resource slot 0 against a reference depth, through sampler slot 0.
layout(std140, binding = CONSTANT_BUFFER(0)) uniform Constants {
    vec4 reference;
};
layout(binding = TEXTURE_UNIT(0)) uniform sampler2DShadow shadowMap;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 target;

void main() { target = vec4(texture(shadowMap, vec3(texCoord, reference.x))); }
