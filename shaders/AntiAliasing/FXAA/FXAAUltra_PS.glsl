#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// Approximate antialiasing of the image in slot 0 from its luma in slot 1. A pixel whose local contrast is
// below the thresholds keeps its colour. Otherwise the edge through it is classed horizontal or
// vertical, searched along in both directions until its luma changes, and the pixel is blended
// towards its neighbour across the edge by how close it sits to the nearer end of the edge: a
// staircase step becomes a ramp. Pixels that stand out from their whole 3 x 3 block (thin lines,
// single dots) also get a blend scaled by qualitySubpix.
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

// Offsets, in pixels, of the successive samples of the search along an edge: fine near the pixel,
// coarser further out (1, 1, 1, 1, 1.5, 2, 2, 2, 4, 8). Computed rather than read from a constant
// array: the loop ends at a different step for each pixel, so its counter differs between pixels
// and a software rasterizer would fetch each array element pixel by pixel.
const int searchStepCount = 10;
float searchStep(int i) { return i < 4 ? 1.0 : i == 4 ? 1.5 : i < 8 ? 2.0 : i == 8 ? 4.0 : 8.0; }

ivec2 lumaSize;
vec2 texelSize;

// Row 0 is the top row; texels outside the image repeat the border.
float lumaAt(ivec2 texel) {
    return texelFetch(lumaImage, clamp(texel, ivec2(0), lumaSize - 1), 0).r;
}

float lumaSample(vec2 uv) { return textureLod(lumaImage, uv, 0.0).r; }

// How far to move the pixel towards its neighbour across the edge, in pixels (0 to 0.5), from the
// search along the edge that starts halfway between the two.
float edgeBlend(vec2 edgeUv, vec2 alongStep, bool horizontal, float centreLuma, float edgeLuma,
                float endThreshold) {
    vec2 negativeUv = edgeUv, positiveUv = edgeUv;
    float negativeDelta = 0.0, positiveDelta = 0.0;
    bool negativeDone = false, positiveDone = false;
    for (int i = 0; i < searchStepCount && !(negativeDone && positiveDone); ++i) {
        if (!negativeDone) {
            negativeUv -= alongStep * searchStep(i);
            negativeDelta = lumaSample(negativeUv) - edgeLuma;
            negativeDone = abs(negativeDelta) >= endThreshold;
        }
        if (!positiveDone) {
            positiveUv += alongStep * searchStep(i);
            positiveDelta = lumaSample(positiveUv) - edgeLuma;
            positiveDone = abs(positiveDelta) >= endThreshold;
        }
    }
    const float negativeDistance = horizontal ? edgeUv.x - negativeUv.x : edgeUv.y - negativeUv.y;
    const float positiveDistance = horizontal ? positiveUv.x - edgeUv.x : positiveUv.y - edgeUv.y;
    const bool negativeNearer = negativeDistance < positiveDistance;
    const float endDelta = negativeNearer ? negativeDelta : positiveDelta;
    // Only the end where the edge steps over to this pixel's side makes the staircase this pixel
    // belongs to; at the other kind of end the pixel is not part of a step and keeps its place.
    if ((endDelta < 0.0) == (centreLuma < edgeLuma))
        return 0.0;
    return 0.5 - min(negativeDistance, positiveDistance) / (negativeDistance + positiveDistance);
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
        acrossStep = horizontal ? vec2(0.0, texelSize.y) : vec2(texelSize.x, 0.0);
        if (towardsBefore)
            acrossStep = -acrossStep;
        const vec2 alongStep = horizontal ? vec2(texelSize.x, 0.0) : vec2(0.0, texelSize.y);

        const float edgeLuma = 0.5 * (m + across);
        const float alongEdge = edgeBlend(texCoord + 0.5 * acrossStep, alongStep, horizontal, m,
                                          edgeLuma, 0.25 * gradient);
        const float subpixel = subpixelBlend(m, range, n + s + w + e, nw + ne + sw + se);
        blend = max(alongEdge, subpixel);
    }
    colour = vec4(textureLod(image, texCoord + blend * acrossStep, 0.0).rgb, 1.0);
}
