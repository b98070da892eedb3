#version 450
#extension GL_GOOGLE_include_directive : require
#include "hiz_reflections.glsl"

// One level of the depth pyramid: the nearest and farthest depth of the texels of the level
// below that this texel covers. Where the level below has an odd size, the last texel of a row
// or column covers three texels of it, so no texel is left out.
layout(binding = TEXTURE_UNIT(HIZ_SOURCE_SLOT)) uniform sampler2D levelBelow;
layout(location = 0) out vec4 depthRange;

void main() {
    ivec2 texel = ivec2(gl_FragCoord.xy);
    ivec2 belowSize = textureSize(levelBelow, 0);
    ivec2 first = texel * 2;
    ivec2 last = min(first + 1, belowSize - 1);
    if (texel.x == int(hiZ.mipSize.x) - 1 && (belowSize.x & 1) == 1)
        last.x = belowSize.x - 1;
    if (texel.y == int(hiZ.mipSize.y) - 1 && (belowSize.y & 1) == 1)
        last.y = belowSize.y - 1;
    vec2 range = vec2(1.0, 0.0);
    for (int y = first.y; y <= last.y; ++y)
        for (int x = first.x; x <= last.x; ++x) {
            vec2 below = texelFetch(levelBelow, ivec2(x, y), 0).rg;
            range = vec2(min(range.x, below.x), max(range.y, below.y));
        }
    depthRange = vec4(range, 0.0, 0.0);
}
