#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// Approximate antialiasing of the image in slot 0 from its luma in slot 1. A pixel whose local
// contrast is below the thresholds keeps its colour. Otherwise the edge through it is classed
// horizontal or vertical, searched along in both directions until its luma changes, and the pixel
// is blended towards its neighbour across the edge by how close it sits to the nearer end of the
// edge: a staircase step becomes a ramp. Pixels that stand out from their whole 3 x 3 block (thin
// lines, single dots) also get a blend scaled by qualitySubpix.
layout(std140, binding = CONSTANT_BUFFER(EFFECT_CONSTANTS_SLOT)) uniform FXAAConstants {
    float qualitySubpix;
    float qualityEdgeThreshold;
    float qualityEdgeThresholdMin;
    float zero;
};

// Read through sampler slot 0 (bilinear, clamped to the edge): a sample between two rows is their
// average, and texels outside the image repeat the border.
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D image;
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT + 1)) uniform sampler2D lumaImage;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 colour;

// The search along an edge reads the luma halfway across it, texel by texel near the pixel and
// then further apart: the first four texels on each side, then the midpoints of the pairs of
// texels centred 5.5, 7.5, 9.5, 11.5, 15.5 and 23.5 texels out. Each read is one gather of the
// 2 x 2 texels around a texel corner on the edge: a pair of neighbouring texels near the pixel
// (two steps of the search in one read), the pair averaged further out.
const int searchReadCount = 8;
const int pairedReadCount = 2;

// The offset, in texels, of the far texel of paired read i, or of the centre of the pair of
// single read i. Computed rather than read from a constant array: the loop ends at a different
// read for each pixel, so its counter differs between pixels and a software rasterizer would
// fetch each array element pixel by pixel.
float searchOffset(int i) {
    return i < pairedReadCount ? 2.0 * float(i + 1)
           : i < 6             ? 2.0 * float(i) + 1.5
           : i == 6            ? 15.5
                               : 23.5;
}

ivec2 lumaSize;
vec2 texelSize;

// Row 0 is the top row; texels outside the image repeat the border.
float lumaAt(ivec2 texel) {
    return texelFetch(lumaImage, clamp(texel, ivec2(0), lumaSize - 1), 0).r;
}

// The lumas halfway across the edge at the two texels along it that meet at `corner` (in texels,
// on the edge): the one before the corner and the one after. A gather returns (i0, j1), (i1, j1),
// (i1, j0), (i0, j0) of the four texels around its point; texels outside the image repeat the
// border.
vec2 edgeLumaPair(vec2 corner, bool horizontal) {
    const vec4 g = textureGather(lumaImage, corner * texelSize, 0);
    return 0.5 * (horizontal ? vec2(g.x + g.w, g.y + g.z) : vec2(g.z + g.w, g.x + g.y));
}

// One read of the search in one direction, unless that direction has found the end of the edge:
// the luma nearer the pixel is looked at first. `delta` is the luma's difference from the edge's
// at the last texel looked at and `offset` how far out, in texels, it lies.
void searchStep(float nearer, float further, float nearerOffset, float furtherOffset,
                float edgeLuma, float endThreshold, inout float delta, inout float offset,
                inout bool done) {
    if (done)
        return;
    delta = nearer - edgeLuma;
    offset = nearerOffset;
    done = abs(delta) >= endThreshold;
    if (!done) {
        delta = further - edgeLuma;
        offset = furtherOffset;
        done = abs(delta) >= endThreshold;
    }
}

// How far to move the pixel towards its neighbour across the edge, in pixels (0 to 0.5), from the
// search along the edge in both directions. `start` is the point on the edge beside the pixel's
// centre and `along` the unit step along the edge, both in texels.
float edgeBlend(vec2 start, vec2 along, bool horizontal, float centreLuma, float edgeLuma,
                float endThreshold) {
    float negativeDelta = 0.0, positiveDelta = 0.0;
    float negativeOffset = 0.0, positiveOffset = 0.0;
    bool negativeDone = false, positiveDone = false;
    for (int i = 0; i < searchReadCount && !(negativeDone && positiveDone); ++i) {
        const bool paired = i < pairedReadCount;
        const float further = searchOffset(i);
        const float nearer = paired ? further - 1.0 : further;
        // A paired read's corner lies between its two texels, a single read's at the pair's
        // centre.
        const float cornerOffset = paired ? nearer + 0.5 : nearer;
        const vec2 negative = edgeLumaPair(start - cornerOffset * along, horizontal);
        const vec2 positive = edgeLumaPair(start + cornerOffset * along, horizontal);
        const float negativeMean = 0.5 * (negative.x + negative.y);
        const float positiveMean = 0.5 * (positive.x + positive.y);
        searchStep(paired ? negative.y : negativeMean, paired ? negative.x : negativeMean, nearer,
                   further, edgeLuma, endThreshold, negativeDelta, negativeOffset, negativeDone);
        searchStep(paired ? positive.x : positiveMean, paired ? positive.y : positiveMean, nearer,
                   further, edgeLuma, endThreshold, positiveDelta, positiveOffset, positiveDone);
    }
    const bool negativeNearer = negativeOffset < positiveOffset;
    const float endDelta = negativeNearer ? negativeDelta : positiveDelta;
    // Only the end where the edge steps over to this pixel's side makes the staircase this pixel
    // belongs to; at the other kind of end the pixel is not part of a step and keeps its place.
    if ((endDelta < 0.0) == (centreLuma < edgeLuma))
        return 0.0;
    return 0.5 - min(negativeOffset, positiveOffset) / (negativeOffset + positiveOffset);
}

// How far the pixel stands out from the weighted average of its 3 x 3 block, as a blend amount.
float subpixelBlend(float centre, float range, float sides, float corners) {
    const float average = (2.0 * sides + corners) / 12.0;
    const float standOut = smoothstep(0.0, 1.0, clamp(abs(average - centre) / range, 0.0, 1.0));
    return standOut * standOut * qualitySubpix;
}

void main() {
    lumaSize = textureSize(lumaImage, 0);
    texelSize = 1.0 / vec2(lumaSize);
    const ivec2 pixel = ivec2(gl_FragCoord.xy);
    // The 2 x 2 blocks at the pixel's upper-left and lower-right corners hold seven of its 3 x 3
    // block; a gather returns (lower left, lower right, upper right, upper left).
    const vec4 upperLeft = textureGather(lumaImage, texCoord - 0.5 * texelSize, 0);
    const vec4 lowerRight = textureGather(lumaImage, texCoord + 0.5 * texelSize, 0);
    const float m = upperLeft.y;
    const float n = upperLeft.z;
    const float w = upperLeft.x;
    const float s = lowerRight.x;
    const float e = lowerRight.z;
    const float lumaMax = max(max(max(n, s), max(w, e)), m);
    const float lumaMin = min(min(min(n, s), min(w, e)), m);
    const float range = lumaMax - lumaMin;
    // A pixel off any edge is read through the same final lookup, unmoved: a software rasterizer
    // runs both sides of a branch, so a read of its own there would be paid by every pixel.
    float blend = 0.0;
    vec2 acrossStep = vec2(0.0);
    if (range >= max(qualityEdgeThresholdMin, lumaMax * qualityEdgeThreshold)) {
        const float nw = upperLeft.w;
        const float ne = lumaAt(pixel + ivec2(1, -1));
        const float sw = lumaAt(pixel + ivec2(-1, 1));
        const float se = lowerRight.y;

        // A horizontal edge changes the luma from row to row, a vertical one from column to
        // column.
        const float acrossRows =
            2.0 * abs(n + s - 2.0 * m) + abs(ne + se - 2.0 * e) + abs(nw + sw - 2.0 * w);
        const float acrossColumns =
            2.0 * abs(w + e - 2.0 * m) + abs(nw + ne - 2.0 * n) + abs(sw + se - 2.0 * s);
        const bool horizontal = acrossRows >= acrossColumns;

        // The neighbour across the edge is on the side with the larger step.
        const float before = horizontal ? n : w;
        const float after = horizontal ? s : e;
        const bool towardsBefore = abs(before - m) >= abs(after - m);
        const float across = towardsBefore ? before : after;
        const float gradient = abs(across - m);
        // In texels: one step across the edge towards that neighbour and one along it.
        const vec2 acrossTexel =
            (towardsBefore ? -1.0 : 1.0) * (horizontal ? vec2(0.0, 1.0) : vec2(1.0, 0.0));
        const vec2 alongTexel = horizontal ? vec2(1.0, 0.0) : vec2(0.0, 1.0);
        acrossStep = acrossTexel * texelSize;

        const float edgeLuma = 0.5 * (m + across);
        const float alongEdge = edgeBlend(texCoord * vec2(lumaSize) + 0.5 * acrossTexel, alongTexel,
                                          horizontal, m, edgeLuma, 0.25 * gradient);
        const float subpixel = subpixelBlend(m, range, n + s + w + e, nw + ne + sw + se);
        blend = max(alongEdge, subpixel);
    }
    colour = vec4(textureLod(image, texCoord + blend * acrossStep, 0.0).rgb, 1.0);
}
