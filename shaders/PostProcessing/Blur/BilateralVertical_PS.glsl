#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "bilateral_blur.glsl"

// One vertical round of the occlusion blur over packed texels (see bilateral_blur.glsl): the nine
// texels of the column from four rows above to four below serve all four pixels.
layout(binding = TEXTURE_UNIT(SSAO_BLUR_INPUT_SLOT)) uniform sampler2D packedOcclusion;
layout(binding = TEXTURE_UNIT(SSAO_BLUR_MASK_SLOT)) uniform sampler2D verticalMasks;
layout(location = 0) out vec4 blurred;

void main() {
    const ivec2 texel = ivec2(gl_FragCoord.xy);
    const int lastRow = textureSize(packedOcclusion, 0).y - 1;
    // Past the border the masks keep no tap: any texel will do.
    vec4 column[9];
    for (int row = -4; row <= 4; ++row)
        column[row + 4] =
            texelFetch(packedOcclusion, ivec2(texel.x, clamp(texel.y + row, 0, lastRow)), 0);
    const uvec4 masks = tapMasks(texelFetch(verticalMasks, texel, 0));
    blurred = vec4(0.0);
    for (int pixel = 0; pixel < 4; ++pixel) {
        blurred[pixel] = blurredOcclusion(
            column[4][pixel],
            vec4(column[3][pixel], column[2][pixel], column[1][pixel], column[0][pixel]),
            vec4(column[5][pixel], column[6][pixel], column[7][pixel], column[8][pixel]),
            masks[pixel]);
    }
}
