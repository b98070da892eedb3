// The vertex stage of the G-buffer and forward programs. Define NORMAL_MAPPED for the tangent
// frame and SKINNED for the bone palette before including.
#ifndef VANTOR_GEOMETRY_VERTEX_GLSL
#define VANTOR_GEOMETRY_VERTEX_GLSL

#include "binding_model.glsl"
#include "material.glsl"

layout(location = ATTRIBUTE_POSITION) in vec3 position;
layout(location = ATTRIBUTE_NORMAL) in vec3 normal;
layout(location = ATTRIBUTE_TEXCOORD0) in vec2 texCoord;
#if defined(NORMAL_MAPPED) || defined(SKINNED)
layout(location = ATTRIBUTE_TANGENT) in vec4 tangent;
#endif
#ifdef SKINNED
layout(location = ATTRIBUTE_WEIGHTS) in vec3 weights;
layout(location = ATTRIBUTE_BONEINDICES) in uvec4 boneIndices;
#endif

layout(location = VARYING_GEOMETRY_TEXCOORD) out vec2 outTexCoord;
layout(location = VARYING_GEOMETRY_NORMAL) out vec3 outNormal;
layout(location = VARYING_GEOMETRY_CLIP) out vec4 outClip;
layout(location = VARYING_GEOMETRY_PREVIOUS_CLIP) out vec4 outPreviousClip;
#ifdef NORMAL_MAPPED
layout(location = VARYING_GEOMETRY_TANGENT) out vec4 outTangent;
#endif

out gl_PerVertex {
    vec4 gl_Position;
};

#ifdef SKINNED
// The weighted sum of the bones' 3 x 4 transforms (the fourth weight completes the sum to 1).
mat4 skinTransform() {
    float w[4] = float[4](weights.x, weights.y, weights.z, 1.0 - weights.x - weights.y - weights.z);
    vec4 rows[3] = vec4[3](vec4(0.0), vec4(0.0), vec4(0.0));
    for (int i = 0; i < 4; ++i) {
        uint bone = min(boneIndices[i], 95u);
        for (int r = 0; r < 3; ++r)
            rows[r] += w[i] * object.boneRows[bone * 3u + uint(r)];
    }
    // GLSL matrices take columns: transpose the three rows into a 4 x 4.
    return transpose(mat4(rows[0], rows[1], rows[2], vec4(0.0, 0.0, 0.0, 1.0)));
}
#endif

void main() {
    vec4 modelPosition = vec4(position, 1.0);
    vec3 modelNormal = normal;
#ifdef NORMAL_MAPPED
    vec3 modelTangent = tangent.xyz;
#endif
#ifdef SKINNED
    mat4 skin = skinTransform();
    modelPosition = skin * modelPosition;
    modelNormal = mat3(skin) * modelNormal;
    modelTangent = mat3(skin) * modelTangent;
#endif
    gl_Position = object.worldViewProjection * modelPosition;
    outClip = gl_Position;
    outPreviousClip = object.previousWorldViewProjection * modelPosition;
    outNormal = mat3(object.viewNormalMatrix) * modelNormal;
    outTexCoord = materialTexCoord(texCoord);
#ifdef NORMAL_MAPPED
    outTangent = vec4(mat3(object.viewNormalMatrix) * modelTangent, tangent.w);
#endif
}

#endif
