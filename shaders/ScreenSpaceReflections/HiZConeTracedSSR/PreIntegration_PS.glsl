#version 450
#extension GL_GOOGLE_include_directive : require
#include "hiz_reflections.glsl"
#include "view_constants.glsl"

// One level of the visibility pyramid: how much of this texel's depth range the texels below
// it fill from the front. Each of the four texels below keeps its own visibility, scaled down as
// its nearest depth lies further behind the nearest depth of the whole texel; the level's value
// is their mean. Flat areas stay fully visible; areas with gaps in depth lose visibility, so that
// a cone reading a blurred level there weighs it less.
layout(binding = TEXTURE_UNIT(HIZ_PYRAMID_SLOT)) uniform sampler2D depthPyramid;
layout(binding = TEXTURE_UNIT(HIZ_PREVIOUS_VISIBILITY_SLOT)) uniform sampler2D visibilityBelow;
layout(location = 0) out vec4 visibility;

void main() {
    ivec2 texel = ivec2(gl_FragCoord.xy);
    vec2 range = texelFetch(depthPyramid, texel, hiZ.currentMip).rg;
    float nearest = linearDepth(range.x);
    float extent = max(linearDepth(range.y) - nearest, hiZ.epsilon);
    ivec2 belowSize = textureSize(visibilityBelow, 0);
    float total = 0.0;
    for (int i = 0; i < 4; ++i) {
        ivec2 below = min(texel * 2 + ivec2(i & 1, i >> 1), belowSize - 1);
        float belowNearest = linearDepth(texelFetch(depthPyramid, below, hiZ.previousMip).r);
        float filled = 1.0 - clamp((belowNearest - nearest) / extent, 0.0, 1.0);
        total += texelFetch(visibilityBelow, below, 0).r * filled;
    }
    visibility = vec4(total * 0.25);
}
