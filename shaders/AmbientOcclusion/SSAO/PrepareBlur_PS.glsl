#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "bilateral_blur.glsl"
#include "occlusion_texel.glsl"

// Packs the upsampled occlusion four pixels a texel for the blur and works out, for each of the
// four pixels, which of its taps in each direction lie on its own surface (see
// bilateral_blur.glsl). A tap counts when its depth lies near the plane through the pixel,
// extrapolated along the blur from the gentler one-sided slope to the next pixels: slanted
// surfaces keep their taps, creases and silhouettes stop the blur. Pixels past the border count
// as sky, which no tap's test passes.
layout(binding = TEXTURE_UNIT(SSAO_BLUR_INPUT_SLOT)) uniform sampler2D occlusionAndDepth;
layout(location = 0) out vec4 packedOcclusion;
layout(location = 1) out vec4 horizontalMasks;
layout(location = 2) out vec4 verticalMasks;

// How far (a share of the pixel's view depth, per texel) a tap may stray from the plane.
const float sameSurface = 0.02;

ivec2 imageSize;

OcclusionTexel texelAt(ivec2 pixel) {
    if (any(lessThan(pixel, ivec2(0))) || any(greaterThanEqual(pixel, imageSize)))
        return OcclusionTexel(1.0, 0.0);
    return unpackOcclusionTexel(texelFetch(occlusionAndDepth, pixel, 0));
}

// The mask of a pixel of nearness `centre` whose neighbours 1 to 4 texels away have the
// nearnesses `before` and `after`; none on the sky, which keeps its value. The view depths
// (reciprocals of the nearness) may differ from the plane's by sameSurface * distance of the
// centre's: |1 / tap - 1 / expected| <= sameSurface * distance / centre, with the reciprocals
// multiplied out.
uint surfaceMask(float centre, vec4 before, vec4 after) {
    const float slopeBefore = centre - before[0];
    const float slopeAfter = after[0] - centre;
    const float slope = abs(slopeBefore) < abs(slopeAfter) ? slopeBefore : slopeAfter;
    uint mask = 0u;
    for (int distance = 1; distance <= 4; ++distance) {
        const float tolerance = sameSurface * float(distance);
        const float expectedBefore = centre - float(distance) * slope;
        const float expectedAfter = centre + float(distance) * slope;
        const float tapBefore = before[distance - 1];
        const float tapAfter = after[distance - 1];
        if (abs(expectedBefore - tapBefore) * centre <= tolerance * tapBefore * expectedBefore)
            mask |= 1u << uint(distance - 1);
        if (abs(expectedAfter - tapAfter) * centre <= tolerance * tapAfter * expectedAfter)
            mask |= 1u << uint(distance + 3);
    }
    return centre > 0.0 ? mask : 0u;
}

void main() {
    imageSize = textureSize(occlusionAndDepth, 0);
    const ivec2 first = ivec2(int(gl_FragCoord.x) * 4, int(gl_FragCoord.y));
    // The row from four pixels before the first to four after the last.
    OcclusionTexel row[12];
    for (int i = 0; i < 12; ++i)
        row[i] = texelAt(first + ivec2(i - 4, 0));
    uvec4 horizontal, vertical;
    for (int pixel = 0; pixel < 4; ++pixel) {
        const int at = pixel + 4;
        const float centre = row[at].nearness;
        packedOcclusion[pixel] = row[at].occlusion;
        horizontal[pixel] = surfaceMask(
            centre, vec4(row[at - 1].nearness, row[at - 2].nearness, row[at - 3].nearness,
                         row[at - 4].nearness),
            vec4(row[at + 1].nearness, row[at + 2].nearness, row[at + 3].nearness,
                 row[at + 4].nearness));
        vec4 above, below;
        for (int distance = 1; distance <= 4; ++distance) {
            above[distance - 1] = texelAt(first + ivec2(pixel, -distance)).nearness;
            below[distance - 1] = texelAt(first + ivec2(pixel, distance)).nearness;
        }
        vertical[pixel] = surfaceMask(centre, above, below);
    }
    horizontalMasks = vec4(horizontal) / 255.0;
    verticalMasks = vec4(vertical) / 255.0;
}
