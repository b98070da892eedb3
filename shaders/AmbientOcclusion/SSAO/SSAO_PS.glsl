#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "gbuffer_encoding.glsl"
#include "view_constants.glsl"

// The occlusion of a pixel: the share of the kernel's points in the hemisphere above it that
// lie hidden inside nearby geometry, 1 open and 0 fully occluded. Every pixel reflects the kernel
// through its own random vector, which the blur then smooths out.
layout(std140, binding = CONSTANT_BUFFER(EFFECT_CONSTANTS_SLOT)) uniform SSAOConstants {
    vec4 offsetVectors[14];
    float occlusionRadius;
    float occlusionFadeStart;
    float occlusionFadeEnd;
    float surfaceEpsilon;
}
ssao;

layout(binding = TEXTURE_UNIT(SSAO_NORMAL_SLOT)) uniform sampler2D normals;
layout(binding = TEXTURE_UNIT(SSAO_DEPTH_SLOT)) uniform sampler2D depths;
layout(binding = TEXTURE_UNIT_SAMPLER1(SSAO_RANDOM_VECTOR_SLOT)) uniform sampler2D randomVectors;

layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = VARYING_VIEWRAY) in vec3 viewRay;
layout(location = 0) out vec4 occlusionOut;

const float randomVectorTextureSize = 256.0;
// Sharpens the falloff from open to occluded.
const float contrast = 4.0;

// How much a blocker at `distance` from the pixel occludes it: fully up to the fade start,
// not at all from the fade end on, so that distant foreground objects cast no occlusion.
float occlusionAt(float distance) {
    float fadeLength = ssao.occlusionFadeEnd - ssao.occlusionFadeStart;
    return clamp((ssao.occlusionFadeEnd - distance) / fadeLength, 0.0, 1.0);
}

vec3 randomVector() {
    vec3 v = textureLod(randomVectors, gl_FragCoord.xy / randomVectorTextureSize, 0.0).rgb;
    v = v * 2.0 - 1.0;
    float len = length(v);
    return len > 1e-4 ? v / len : vec3(0.0, 0.0, 1.0);
}

// The view-space point of the depth buffer at `at`, on the eye ray through it.
vec3 viewPointAt(vec2 at) {
    float z = linearDepth(textureLod(depths, at, 0.0).r);
    vec2 ndc = vec2(at.x * 2.0 - 1.0, 1.0 - at.y * 2.0);
    vec4 farPoint = view.inverseProjection * vec4(ndc, 1.0, 1.0);
    return farPoint.xyz / farPoint.z * z;
}

// The nearer of the two differences: across an edge, the side on this pixel's surface.
vec3 tangentAlong(vec3 p, vec3 before, vec3 after) {
    vec3 forward = after - p;
    vec3 backward = p - before;
    return abs(forward.z) < abs(backward.z) ? forward : backward;
}

// The surface's own orientation from the depths around the pixel. Occlusion is a matter of the
// geometry: a normal-mapped bump must not make the flat surface around it occlude it.
vec3 geometricNormal(vec3 p, vec3 shadingNormal) {
    vec2 texel = 1.0 / vec2(textureSize(depths, 0));
    vec3 dx = tangentAlong(p, viewPointAt(texCoord - vec2(texel.x, 0.0)),
                           viewPointAt(texCoord + vec2(texel.x, 0.0)));
    vec3 dy = tangentAlong(p, viewPointAt(texCoord - vec2(0.0, texel.y)),
                           viewPointAt(texCoord + vec2(0.0, texel.y)));
    vec3 n = cross(dx, dy);
    float len = length(n);
    if (len < 1e-12)
        return shadingNormal;
    n /= len;
    // Towards the camera.
    return dot(n, p) > 0.0 ? -n : n;
}

void main() {
    float depth = textureLod(depths, texCoord, 0.0).r;
    if (depth >= 1.0) {
        occlusionOut = vec4(1.0);
        return;
    }
    vec3 p = viewPositionFromDepth(viewRay, depth);
    vec3 n = geometricNormal(p, decodeNormal(textureLod(normals, texCoord, 0.0).xy));
    vec3 reflector = randomVector();
    float occlusion = 0.0;
    for (int i = 0; i < 14; ++i) {
        vec3 offset = reflect(ssao.offsetVectors[i].xyz, reflector);
        // Into the hemisphere the surface faces.
        float flip = dot(offset, n) < 0.0 ? -1.0 : 1.0;
        vec3 q = p + flip * ssao.occlusionRadius * offset;
        vec4 projected = view.textureProjection * vec4(q, 1.0);
        float blockerDepth = linearDepth(textureLod(depths, projected.xy / projected.w, 0.0).r);
        // A kernel point hidden behind the visible surface lies inside geometry: that surface
        // blocks some of the light above the pixel. Nearer than the epsilon it is the pixel's
        // own surface.
        if (q.z - blockerDepth <= ssao.surfaceEpsilon)
            continue;
        // The visible surface along the eye ray through q: how far the blocker is.
        vec3 r = (blockerDepth / q.z) * q;
        // Points near the surface's horizon block less of the light it receives.
        float facing = dot(n, normalize(q - p));
        occlusion += facing * occlusionAt(distance(r, p));
    }
    float access = 1.0 - occlusion / 14.0;
    occlusionOut = vec4(clamp(pow(access, contrast), 0.0, 1.0));
}
