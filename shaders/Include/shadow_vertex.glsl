// The vertex stage of the depth-only shadow programs. Define SKINNED for the bone palette and
// ALPHA_CLIP to hand the material's texture coordinate to the clipping pixel stage.
#ifndef VANTOR_SHADOW_VERTEX_GLSL
#define VANTOR_SHADOW_VERTEX_GLSL

#include "binding_model.glsl"

layout(std140, binding = CONSTANT_BUFFER(OBJECT_CONSTANTS_SLOT)) uniform ShadowObjectConstants {
    layout(row_major) mat4 lightWorldViewProjection;
#ifdef SKINNED
    vec4 boneRows[96 * 3];
#endif
}
object;

layout(location = ATTRIBUTE_POSITION) in vec3 position;
#ifdef SKINNED
layout(location = ATTRIBUTE_WEIGHTS) in vec3 weights;
layout(location = ATTRIBUTE_BONEINDICES) in uvec4 boneIndices;
#endif
#ifdef ALPHA_CLIP
layout(std140, binding = CONSTANT_BUFFER(MATERIAL_CONSTANTS_SLOT)) uniform ShadowMaterialConstants {
    layout(row_major) mat4 textureTransform;
}
material;
layout(location = ATTRIBUTE_TEXCOORD0) in vec2 texCoord;
layout(location = 0) out vec2 outTexCoord;
#endif

out gl_PerVertex {
    vec4 gl_Position;
};

#ifdef SKINNED
// The weighted sum of the bones' 3 x 4 transforms (the fourth weight completes the sum to 1).
vec4 skinnedPosition() {
    float w[4] = float[4](weights.x, weights.y, weights.z, 1.0 - weights.x - weights.y - weights.z);
    vec4 p = vec4(position, 1.0);
    vec3 result = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        uint bone = min(boneIndices[i], 95u) * 3u;
        result += w[i] * vec3(dot(object.boneRows[bone], p), dot(object.boneRows[bone + 1u], p),
                              dot(object.boneRows[bone + 2u], p));
    }
    return vec4(result, 1.0);
}
#endif

void main() {
#ifdef SKINNED
    gl_Position = object.lightWorldViewProjection * skinnedPosition();
#else
    gl_Position = object.lightWorldViewProjection * vec4(position, 1.0);
#endif
#ifdef ALPHA_CLIP
    outTexCoord = (material.textureTransform * vec4(texCoord, 0.0, 1.0)).xy;
#endif
}

#endif
