#version 450
#extension GL_GOOGLE_include_directive : require
#include "hiz_reflections.glsl"
#include "reflection_cones.glsl"

// Traces each pixel's reflection ray through the depth pyramid in screen space (texture x, y
// and depth-buffer z, in which a view-space line stays a line). The ray starts at the finest
// level; while it passes in front of a texel's nearest depth it steps over the whole texel and
// climbs a level, and where it would reach that depth inside the texel it moves there and
// descends a level. Reaching a depth at the finest level is a hit when the ray lies close behind
// the surface there; further behind, the ray passes behind an object and goes on. Out: the hit's
// texture position and depth, and its confidence: 1, falling towards 0 for rays that used most
// of their steps; 0 for a ray that leaves the screen or runs out of steps.
layout(binding = TEXTURE_UNIT(HIZ_PYRAMID_SLOT)) uniform sampler2D depthPyramid;
layout(binding = TEXTURE_UNIT(HIZ_RAY_NORMAL_SLOT)) uniform sampler2D normals;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = VARYING_VIEWRAY) in vec3 viewRay;
layout(location = 0) out vec4 hit;

vec3 projectToScreen(vec3 position) {
    vec4 projected = view.textureProjection * vec4(position, 1.0);
    return projected.xyz / projected.w;
}

// The ray parameter where the ray leaves the unit cube of screen space.
float screenExit(vec3 origin, vec3 direction) {
    vec3 bound = mix(vec3(0.0), vec3(1.0), greaterThan(direction, vec3(0.0)));
    vec3 safe = mix(direction, vec3(1e-8), equal(direction, vec3(0.0)));
    vec3 exits = (bound - origin) / safe;
    exits = mix(exits, vec3(1e30), equal(direction, vec3(0.0)));
    return min(min(exits.x, exits.y), exits.z);
}

// The ray parameter where the ray leaves the texel `cell` of a level of `cells` texels, a
// little (`epsilon` of a texel) past the boundary it crosses, so the position lands in the next
// texel.
float cellExit(vec3 origin, vec3 direction, vec2 cell, vec2 cells) {
    vec2 forward = step(vec2(0.0), direction.xy);
    vec2 boundary = (cell + forward + (forward * 2.0 - 1.0) * hiZ.epsilon) / cells;
    vec2 safe = mix(direction.xy, vec2(1e-8), equal(direction.xy, vec2(0.0)));
    vec2 exits = (boundary - origin.xy) / safe;
    exits = mix(exits, vec2(1e30), equal(direction.xy, vec2(0.0)));
    return min(exits.x, exits.y);
}

// Whether a ray at depth `rayDepth` lies close enough behind the surface at `surfaceDepth` to
// have hit it, rather than passing behind it.
bool closeBehind(float rayDepth, float surfaceDepth) {
    float surface = linearDepth(surfaceDepth);
    return linearDepth(rayDepth) - surface <= 0.25 + 0.05 * surface;
}

void main() {
    hit = vec4(0.0);
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    float depth = texelFetch(depthPyramid, pixel, 0).r;
    if (depth >= 1.0)
        return;
    vec3 position = viewPositionFromDepth(viewRay, depth);
    vec3 normal = decodeNormal(texelFetch(normals, pixel, 0).xy);
    vec3 reflected = reflect(normalize(position), normal);
    if (towardsCameraFade(reflected) <= 0.0)
        return;

    // The ray starts a little above the surface, so that depths read at the centres of the
    // texels next to its pixel (on the same surface) do not count as hits.
    position += normal * (0.01 * position.z);
    // A second point on the ray in front of the near plane gives its screen-space direction.
    float reach = reflected.z < 0.0 ? 0.5 * (position.z - nearClipDistance()) / -reflected.z
                                    : position.z;
    vec3 origin = projectToScreen(position);
    vec3 direction = projectToScreen(position + reflected * reach) - origin;
    float lastT = screenExit(origin, direction);

    int lastLevel = hiZ.mipCount - 1;
    int level = 0;
    vec2 cells = hiZ.mipSize;
    float t = cellExit(origin, direction, floor(origin.xy * cells), cells);
    int steps = 0;
    for (; steps < int(hiZ.traceLimit) && level >= 0 && t < lastT; ++steps) {
        cells = vec2(textureSize(depthPyramid, level));
        vec3 point = origin + direction * t;
        vec2 cell = floor(point.xy * cells);
        float nearest = texelFetch(depthPyramid, ivec2(cell), level).r;
        float leave = cellExit(origin, direction, cell, cells);
        if (point.z >= nearest) {
            // At the finest level far behind the surface: the ray passes behind an object.
            if (level == 0 && !closeBehind(point.z, nearest))
                t = leave;
            else
                --level;
            continue;
        }
        float reachNearest = direction.z > 0.0 ? (nearest - origin.z) / direction.z : 1e30;
        if (reachNearest < leave) {
            t = reachNearest;
            --level;
        } else {
            t = leave;
            level = min(level + 1, lastLevel);
        }
    }
    if (level >= 0 || t >= lastT)
        return;
    vec3 found = origin + direction * t;
    if (any(lessThan(found.xy, vec2(0.0))) || any(greaterThan(found.xy, vec2(1.0))))
        return;
    // A hit within two texels of the pixel is the pixel's own surface, seen at a neighbour.
    if (length((found.xy - origin.xy) * hiZ.mipSize) < 2.0)
        return;
    // Rays that nearly ran out of steps fade, so that the reach of the trace shows no edge.
    hit = vec4(found, 1.0 - smoothstep(0.5 * hiZ.traceLimit, hiZ.traceLimit, float(steps)));
}
