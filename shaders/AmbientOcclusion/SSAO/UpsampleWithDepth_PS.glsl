#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// The half-resolution occlusion brought to full size, stored beside the pixel's depth: the blur
// that follows reads both with one fetch per tap, and passes the depth on from round to round.
layout(binding = TEXTURE_UNIT(SSAO_BLUR_INPUT_SLOT)) uniform sampler2D halfOcclusion;
layout(binding = TEXTURE_UNIT(SSAO_DEPTH_SLOT)) uniform sampler2D depths;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 occlusionAndDepth;

void main() {
    float depth = texelFetch(depths, ivec2(gl_FragCoord.xy), 0).r;
    occlusionAndDepth = vec4(textureLod(halfOcclusion, texCoord, 0.0).r, depth, 0.0, 0.0);
}
