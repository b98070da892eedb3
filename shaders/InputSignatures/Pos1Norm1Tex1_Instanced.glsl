#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// The input signature of the Pos1Norm1Tex1_Instanced layout: exactly its inputs.
layout(location = ATTRIBUTE_POSITION) in vec3 position;
layout(location = ATTRIBUTE_NORMAL) in vec3 normal;
layout(location = ATTRIBUTE_TEXCOORD0) in vec2 texCoord;
layout(location = ATTRIBUTE_WORLD0) in vec4 world0;
layout(location = ATTRIBUTE_WORLD0 + 1) in vec4 world1;
layout(location = ATTRIBUTE_WORLD0 + 2) in vec4 world2;
layout(location = ATTRIBUTE_WORLD0 + 3) in vec4 world3;
layout(location = ATTRIBUTE_COLOR) in vec4 colour;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() { gl_Position = mat4(world0, world1, world2, world3) * vec4(position + normal, 1.0) + texCoord.xyxy + colour; }
