// One direction of the occlusion blur: define BLUR_DIRECTION (vec2(1, 0) or vec2(0, 1)) before
// including. A seven-tap blur that leaves out neighbours of another surface (a normal turned away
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

layout(location = 0) out vec4 occlusionOut;

const int blurRadius = 3;
const float weights[2 * blurRadius + 1] = float[](0.08, 0.12, 0.16, 0.28, 0.16, 0.12, 0.08);
// Neighbours whose normal deviates more than this cosine, or whose depth differs by more than
// this share of the pixel's, belong to another surface.
const float sameNormal = 0.8;
const float sameDepth = 0.1;

void main() {
    // The taps lie on texel centres: read them unfiltered, clamped to the target.
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    ivec2 last = textureSize(occlusionInput, 0) - 1;
    ivec2 step = ivec2(BLUR_DIRECTION);
    vec3 centreNormal = decodeNormal(texelFetch(normals, pixel, 0).xy);
    float centreDepth = linearDepth(texelFetch(depths, pixel, 0).r);
    float sum = weights[blurRadius] * texelFetch(occlusionInput, pixel, 0).r;
    float total = weights[blurRadius];
    for (int i = -blurRadius; i <= blurRadius; ++i) {
        if (i == 0)
            continue;
        ivec2 at = clamp(pixel + i * step, ivec2(0), last);
        vec3 normal = decodeNormal(texelFetch(normals, at, 0).xy);
        float depth = linearDepth(texelFetch(depths, at, 0).r);
        if (dot(normal, centreNormal) < sameNormal ||
            abs(depth - centreDepth) > sameDepth * centreDepth)
            continue;
        float weight = weights[i + blurRadius];
        sum += weight * texelFetch(occlusionInput, at, 0).r;
        total += weight;
    }
    occlusionOut = vec4(sum / total);
}

#endif
