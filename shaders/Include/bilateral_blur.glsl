// One direction of the occlusion blur: define BLUR_DIRECTION (vec2(1, 0) or vec2(0, 1)) before
// including. A nine-tap Gaussian that leaves out neighbours of another surface, so occlusion does
// not bleed across edges. A neighbour belongs to this pixel's surface when its depth lies near
// the plane through the pixel, extrapolated along the blur from the gentler one-sided slope of
// the depth buffer to the inner taps (its values vary linearly across a plane on screen): slanted surfaces keep their
// taps, creases and silhouettes stop the blur. Each side reads two pairs of taps with one
// filtered read each, between the pair's texels at the ratio of their weights; the blur runs
// sixteen times a frame at full size. The input carries the occlusion in red and the depth buffer's
// value in green, so each tap is one read; the output passes the depth on to the next round.
#ifndef VANTOR_BILATERAL_BLUR_GLSL
#define VANTOR_BILATERAL_BLUR_GLSL

#include "binding_model.glsl"
#include "view_constants.glsl"

layout(std140, binding = CONSTANT_BUFFER(EFFECT_CONSTANTS_SLOT)) uniform BlurConstants {
    vec2 texelSize;
    vec2 zero;
}
blur;

layout(binding = TEXTURE_UNIT(SSAO_BLUR_INPUT_SLOT)) uniform sampler2D occlusionAndDepth;

layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 occlusionOut;

// Gaussian weights (sigma 2 texels) of the centre and of taps 1 to 4 on each side.
const float centreWeight = 0.2;
const float weight1 = 0.176, weight2 = 0.121, weight3 = 0.065, weight4 = 0.027;
const float innerWeight = weight1 + weight2;
const float outerWeight = weight3 + weight4;
const float innerOffset = 1.0 + weight2 / innerWeight;
const float outerOffset = 3.0 + weight4 / outerWeight;
// How far (a share of the pixel's view depth, per texel) a tap may stray from the plane.
const float sameSurface = 0.02;

struct Blur {
    vec2 step;
    float centreDepth;
    float depthSlope;
    float centreViewDepth;
    float sum;
    float total;
};

// A tap's occlusion (x) and depth (y).
vec2 tapAt(Blur b, float offset) {
    return textureLod(occlusionAndDepth, texCoord + offset * b.step, 0.0).rg;
}

void addTaps(inout Blur b, float offset, float weight, vec2 tap) {
    float expected = b.centreDepth + offset * b.depthSlope;
    if (abs(linearDepth(tap.y) - linearDepth(expected)) >
        sameSurface * abs(offset) * b.centreViewDepth)
        return;
    b.sum += weight * tap.x;
    b.total += weight;
}

void main() {
    Blur b;
    b.step = BLUR_DIRECTION * blur.texelSize;
    vec2 centre = textureLod(occlusionAndDepth, texCoord, 0.0).rg;
    b.centreDepth = centre.y;
    if (b.centreDepth >= 1.0) {
        occlusionOut = vec4(centre, 0.0, 0.0);
        return;
    }
    // The slope from the inner taps, the side that agrees less being across an edge.
    vec2 innerBefore = tapAt(b, -innerOffset);
    vec2 innerAfter = tapAt(b, innerOffset);
    float slopeBefore = b.centreDepth - innerBefore.y;
    float slopeAfter = innerAfter.y - b.centreDepth;
    b.depthSlope = (abs(slopeBefore) < abs(slopeAfter) ? slopeBefore : slopeAfter) / innerOffset;
    b.centreViewDepth = linearDepth(b.centreDepth);
    b.sum = centreWeight * centre.x;
    b.total = centreWeight;
    addTaps(b, -outerOffset, outerWeight, tapAt(b, -outerOffset));
    addTaps(b, -innerOffset, innerWeight, innerBefore);
    addTaps(b, innerOffset, innerWeight, innerAfter);
    addTaps(b, outerOffset, outerWeight, tapAt(b, outerOffset));
    occlusionOut = vec4(b.sum / b.total, b.centreDepth, 0.0, 0.0);
}

#endif
