// The occlusion blur's packed images. The blur runs sixteen times a frame at full resolution, so
// it works on four pixels of a row at once: a texel of its images holds the occlusion (1 open, 0
// fully occluded) of pixels 4x ... 4x + 3 of its row in red, green, blue and alpha. A pass then
// draws a quarter of the pixels, and each read brings four pixels' values: a horizontal pass
// reads three texels for the twelve pixels its four need, a vertical pass nine.
// Which neighbours belong to a pixel's surface depends on the depths alone, the same in every
// round, so it is worked out once (prepare pass) into two mask images of the same layout, one
// per direction: channel c holds, for pixel 4x + c, the bits of the taps that count (bits 0 to 3
// the taps 1 to 4 texels before the pixel, bits 4 to 7 those after), as a byte.
#ifndef VANTOR_BILATERAL_BLUR_GLSL
#define VANTOR_BILATERAL_BLUR_GLSL

// Gaussian weights (sigma 2 texels) of the centre and of the taps 1 to 4 texels away.
const float tapWeights[5] = float[](0.2, 0.176, 0.121, 0.065, 0.027);

// The four pixels' masks of a mask texel.
uvec4 tapMasks(vec4 maskTexel) { return uvec4(round(maskTexel * 255.0)); }

// Whether the tap `distance` texels before (bit distance - 1) or after (bit distance + 3) a
// pixel counts, as 0 or 1.
float tapKept(uint mask, int bit) { return float(bitfieldExtract(mask, bit, 1)); }

// The blurred occlusion of one pixel from the occlusion at its centre, at the taps 1 to 4 texels
// before it and after it, and its mask. A pixel without a kept tap (the sky) keeps its value.
float blurredOcclusion(float centre, vec4 before, vec4 after, uint mask) {
    float sum = tapWeights[0] * centre;
    float total = tapWeights[0];
    for (int distance = 1; distance <= 4; ++distance) {
        const float keptBefore = tapKept(mask, distance - 1);
        const float keptAfter = tapKept(mask, distance + 3);
        sum += tapWeights[distance] *
               (keptBefore * before[distance - 1] + keptAfter * after[distance - 1]);
        total += tapWeights[distance] * (keptBefore + keptAfter);
    }
    return sum / total;
}

#endif
