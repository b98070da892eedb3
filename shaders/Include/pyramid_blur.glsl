// One direction of the blur between two levels of a colour pyramid: five bilinear reads of the
// source (size BLUR_SOURCE_SIZE, at slot BLUR_SOURCE_SLOT through the second sampler) one
// texel apart along x with BLUR_HORIZONTAL, along y otherwise, weighted 1 4 6 4 1. A target
// half the source's size averages each 2 x 2 block in the same reads.
#ifndef VANTOR_PYRAMID_BLUR_GLSL
#define VANTOR_PYRAMID_BLUR_GLSL

layout(binding = TEXTURE_UNIT_SAMPLER1(BLUR_SOURCE_SLOT)) uniform sampler2D blurSource;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 colour;

const float blurWeights[5] = float[](0.0625, 0.25, 0.375, 0.25, 0.0625);

void main() {
#ifdef BLUR_HORIZONTAL
    vec2 texelStep = vec2(1.0 / BLUR_SOURCE_SIZE.x, 0.0);
#else
    vec2 texelStep = vec2(0.0, 1.0 / BLUR_SOURCE_SIZE.y);
#endif
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 5; ++i)
        sum += blurWeights[i] * textureLod(blurSource, texCoord + float(i - 2) * texelStep, 0.0).rgb;
    colour = vec4(sum, 1.0);
}

#endif
