#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "bilateral_blur.glsl"

// One horizontal round of the occlusion blur over packed texels (see bilateral_blur.glsl): the
// texel and its neighbours on each side hold the twelve pixels the four need.
layout(binding = TEXTURE_UNIT(SSAO_BLUR_INPUT_SLOT)) uniform sampler2D packedOcclusion;
layout(binding = TEXTURE_UNIT(SSAO_BLUR_MASK_SLOT)) uniform sampler2D horizontalMasks;
layout(location = 0) out vec4 blurred;

void main() {
    const ivec2 texel = ivec2(gl_FragCoord.xy);
    const int lastColumn = textureSize(packedOcclusion, 0).x - 1;
    // Past the border the masks keep no tap: any texel will do.
    const vec4 left = texelFetch(packedOcclusion, ivec2(max(texel.x - 1, 0), texel.y), 0);
    const vec4 middle = texelFetch(packedOcclusion, texel, 0);
    const vec4 right = texelFetch(packedOcclusion, ivec2(min(texel.x + 1, lastColumn), texel.y), 0);
    const float row[12] = float[](left.r, left.g, left.b, left.a, middle.r, middle.g, middle.b,
                                  middle.a, right.r, right.g, right.b, right.a);
    const uvec4 masks = tapMasks(texelFetch(horizontalMasks, texel, 0));
    for (int pixel = 0; pixel < 4; ++pixel) {
        const int at = pixel + 4;
        blurred[pixel] = blurredOcclusion(
            row[at], vec4(row[at - 1], row[at - 2], row[at - 3], row[at - 4]),
            vec4(row[at + 1], row[at + 2], row[at + 3], row[at + 4]), masks[pixel]);
    }
}
