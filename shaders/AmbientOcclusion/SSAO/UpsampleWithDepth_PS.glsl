#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "occlusion_texel.glsl"
#include "view_constants.glsl"

// The half-resolution occlusion brought to full size, packed with the pixel's nearness: the blur
// that follows reads both with one fetch per tap, and passes the nearness on from round to round.
layout(binding = TEXTURE_UNIT(SSAO_BLUR_INPUT_SLOT)) uniform sampler2D halfOcclusion;
layout(binding = TEXTURE_UNIT(SSAO_DEPTH_SLOT)) uniform sampler2D depths;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 occlusionAndDepth;

void main() {
    const float depth = texelFetch(depths, ivec2(gl_FragCoord.xy), 0).r;
    // near / linearDepth(depth), written out: the depth buffer's value, rescaled.
    const float nearness = depth >= 1.0 ? 0.0 : 1.0 - depth / view.depthScale;
    occlusionAndDepth =
        packOcclusionTexel(OcclusionTexel(textureLod(halfOcclusion, texCoord, 0.0).r, nearness));
}
