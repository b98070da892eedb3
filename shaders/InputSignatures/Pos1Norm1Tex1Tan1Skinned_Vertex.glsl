#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// The input signature of the Pos1Norm1Tex1Tan1Skinned_Vertex layout: exactly its inputs.
layout(location = ATTRIBUTE_POSITION) in vec3 position;
layout(location = ATTRIBUTE_NORMAL) in vec3 normal;
layout(location = ATTRIBUTE_TEXCOORD0) in vec2 texCoord;
layout(location = ATTRIBUTE_TANGENT) in vec4 tangent;
layout(location = ATTRIBUTE_WEIGHTS) in vec3 weights;
layout(location = ATTRIBUTE_BONEINDICES) in uvec4 boneIndices;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() { gl_Position = vec4(position + normal + weights, 1.0) + texCoord.xyxy + tangent + vec4(boneIndices); }
