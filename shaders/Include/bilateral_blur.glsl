// One direction of the occlusion blur: define BLUR_DIRECTION (vec2(1, 0) or vec2(0, 1)) before
// including. An 11-tap blur that leaves out neighbours of another surface (a normal turned away
// or a depth too far off), so occlusion does not bleed across edges.
#ifndef VANTOR_BILATERAL_BLUR_GLSL
#define VANTOR_BILATERAL_BLUR_GLSL

#include "binding_model.glsl"
#include "gbuffer_encoding.glsl"
#include "view_constants.glsl"

layout(std140, binding = CONSTANT_BUFFER(EFFECT_CONSTANTS_SLOT)) uniform BlurConstants {
    vec2 texelSize;
    vec2 zero;
}
blur;

layout(binding = TEXTURE_UNIT(SSAO_NORMAL_SLOT)) uniform sampler2D normals;
layout(binding = TEXTURE_UNIT(SSAO_DEPTH_SLOT)) uniform sampler2D depths;
layout(binding = TEXTURE_UNIT(SSAO_BLUR_INPUT_SLOT)) uniform sampler2D occlusionInput;

layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 occlusionOut;

const int blurRadius = 5;
const float weights[2 * blurRadius + 1] =
    float[](0.05, 0.05, 0.1, 0.1, 0.1, 0.2, 0.1, 0.1, 0.1, 0.05, 0.05);
// Neighbours whose normal deviates more than this cosine, or whose depth differs by more than
// this share of the pixel's, belong to another surface.
const float sameNormal = 0.8;
const float sameDepth = 0.1;

void main() {
    vec3 centreNormal = decodeNormal(textureLod(normals, texCoord, 0.0).xy);
    float centreDepth = linearDepth(textureLod(depths, texCoord, 0.0).r);
    float sum = weights[blurRadius] * textureLod(occlusionInput, texCoord, 0.0).r;
    float total = weights[blurRadius];
    for (int i = -blurRadius; i <= blurRadius; ++i) {
        if (i == 0)
            continue;
        vec2 at = texCoord + float(i) * BLUR_DIRECTION * blur.texelSize;
        vec3 normal = decodeNormal(textureLod(normals, at, 0.0).xy);
        float depth = linearDepth(textureLod(depths, at, 0.0).r);
        if (dot(normal, centreNormal) < sameNormal ||
            abs(depth - centreDepth) > sameDepth * centreDepth)
            continue;
        float weight = weights[i + blurRadius];
        sum += weight * textureLod(occlusionInput, at, 0.0).r;
        total += weight;
    }
    occlusionOut = vec4(sum / total);
}

#endif
