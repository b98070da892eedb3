#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// The input signature of the Pos1Tex1_Vertex layout: exactly its inputs.
layout(location = ATTRIBUTE_POSITION) in vec3 position;
layout(location = ATTRIBUTE_TEXCOORD0) in vec2 texCoord;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() { gl_Position = vec4(position, 1.0) + texCoord.xyxy; }
