// One direction of the occlusion blur: define BLUR_DIRECTION (ivec2(1, 0) or ivec2(0, 1)) before
// including. A nine-tap Gaussian that leaves out neighbours of another surface, so occlusion does
// not bleed across edges. A neighbour belongs to this pixel's surface when its depth lies near
// the plane through the pixel, extrapolated along the blur from the gentler one-sided slope to
// the next texels: slanted surfaces keep their taps, creases and silhouettes stop the blur.
// The blur runs sixteen times a frame at full size, so each texel is one read of four bytes (see
// occlusion_texel.glsl). Texels past the border repeat the border texel.
#ifndef VANTOR_BILATERAL_BLUR_GLSL
#define VANTOR_BILATERAL_BLUR_GLSL

#include "binding_model.glsl"
#include "occlusion_texel.glsl"

layout(binding = TEXTURE_UNIT(SSAO_BLUR_INPUT_SLOT)) uniform sampler2D occlusionAndDepth;
layout(location = 0) out vec4 occlusionOut;

// Gaussian weights (sigma 2 texels) of the centre and of the taps 1 to 4 texels away.
const float tapWeights[5] = float[](0.2, 0.176, 0.121, 0.065, 0.027);
// How far (a share of the pixel's view depth, per texel) a tap may stray from the plane.
const float sameSurface = 0.02;

ivec2 lastTexel;

OcclusionTexel tapAt(ivec2 texel) {
    return unpackOcclusionTexel(
        texelFetch(occlusionAndDepth, clamp(texel, ivec2(0), lastTexel), 0));
}

void main() {
    lastTexel = textureSize(occlusionAndDepth, 0) - 1;
    const ivec2 pixel = ivec2(gl_FragCoord.xy);
    const OcclusionTexel centre = tapAt(pixel);
    const OcclusionTexel before = tapAt(pixel - BLUR_DIRECTION);
    const OcclusionTexel after = tapAt(pixel + BLUR_DIRECTION);
    // The slope from the next texels, the side that agrees less being across an edge.
    const float slopeBefore = centre.nearness - before.nearness;
    const float slopeAfter = after.nearness - centre.nearness;
    const float slope = abs(slopeBefore) < abs(slopeAfter) ? slopeBefore : slopeAfter;
    float sum = tapWeights[0] * centre.occlusion;
    float total = tapWeights[0];
    for (int distance = 1; distance <= 4; ++distance) {
        for (int side = -1; side <= 1; side += 2) {
            const int offset = side * distance;
            const OcclusionTexel tap = offset == -1 ? before
                                     : offset == 1  ? after
                                                    : tapAt(pixel + offset * BLUR_DIRECTION);
            const float expected = centre.nearness + float(offset) * slope;
            // The view depths (reciprocals of the nearness) may differ by sameSurface * distance
            // of the centre's: |1 / tap - 1 / expected| <= sameSurface * distance / centre, with
            // the reciprocals multiplied out. A tap on the sky (nearness 0) never passes.
            const bool kept = abs(expected - tap.nearness) * centre.nearness <=
                              sameSurface * float(distance) * tap.nearness * expected;
            const float weight = kept ? tapWeights[distance] : 0.0;
            sum += weight * tap.occlusion;
            total += weight;
        }
    }
    // The sky keeps its value.
    occlusionOut = packOcclusionTexel(
        OcclusionTexel(centre.nearness > 0.0 ? sum / total : centre.occlusion, centre.nearness));
}

#endif
