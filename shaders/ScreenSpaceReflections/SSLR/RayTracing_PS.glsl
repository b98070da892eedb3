#version 450
#extension GL_GOOGLE_include_directive : require
#include "sslr.glsl"
#include "reflection_cones.glsl"

// Marches each pixel's reflection ray across the screen in steps of `stride` pixels along its
// longer axis, with the view-space depth interpolated in perspective, and stops at the first
// step whose span of depths reaches behind the depth buffer by no more than `thickness`. The
// ray is clipped to the near plane and to `maxDistance`, and takes at most `maxSteps` steps.
// Out: the hit's texture position, the distance the ray travelled and its confidence, which
// falls as the ray uses up its steps (by the power `extraParameter`); 0 for no hit.
layout(binding = TEXTURE_UNIT(SSLR_DEPTH_SLOT)) uniform sampler2D depthBuffer;
layout(binding = TEXTURE_UNIT(SSLR_RAY_NORMAL_SLOT)) uniform sampler2D normals;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = VARYING_VIEWRAY) in vec3 viewRay;
layout(location = 0) out vec4 hit;

vec4 projectToPixels(vec3 position) {
    vec4 projected = view.textureProjection * vec4(position, 1.0);
    return vec4(projected.xy * sslr.mipSize, projected.zw);
}

void main() {
    hit = vec4(0.0);
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    float depth = texelFetch(depthBuffer, pixel, 0).r;
    if (depth >= 1.0)
        return;
    vec3 origin = viewPositionFromDepth(viewRay, depth);
    vec3 normal = decodeNormal(texelFetch(normals, pixel, 0).xy);
    vec3 direction = reflect(normalize(origin), normal);
    if (towardsCameraFade(direction) <= 0.0)
        return;

    float rayLength = origin.z + direction.z * sslr.maxDistance < sslr.nearPlane
                          ? (sslr.nearPlane - origin.z) / direction.z
                          : sslr.maxDistance;
    vec3 end = origin + direction * rayLength;
    vec4 h0 = projectToPixels(origin);
    vec4 h1 = projectToPixels(end);
    float k0 = 1.0 / h0.w, k1 = 1.0 / h1.w;
    vec3 q0 = origin * k0, q1 = end * k1;
    vec2 p0 = h0.xy * k0, p1 = h1.xy * k1;
    // A ray seen end-on still covers a pixel.
    vec2 delta = p1 - p0;
    if (dot(delta, delta) < sslr.epsilon * sslr.epsilon) {
        p1 += vec2(sslr.epsilon);
        delta = p1 - p0;
    }
    bool permuted = abs(delta.x) < abs(delta.y);
    if (permuted) {
        delta = delta.yx;
        p0 = p0.yx;
        p1 = p1.yx;
    }
    float stepDirection = sign(delta.x);
    float inverseDx = stepDirection / delta.x;
    vec3 dq = (q1 - q0) * inverseDx * sslr.stride;
    float dk = (k1 - k0) * inverseDx * sslr.stride;
    vec2 dp = vec2(stepDirection, delta.y * inverseDx) * sslr.stride;

    vec2 p = p0 + dp;
    vec3 q = q0 + dq;
    float k = k0 + dk;
    float lastX = p1.x * stepDirection;
    float previousZ = origin.z;
    for (float i = 1.0; i <= sslr.maxSteps && p.x * stepDirection <= lastX; i += 1.0) {
        vec2 hitPixel = permuted ? p.yx : p;
        if (any(lessThan(hitPixel, vec2(0.0))) || any(greaterThanEqual(hitPixel, sslr.mipSize)))
            return;
        float rayZMin = previousZ;
        float rayZMax = (q.z + 0.5 * dq.z) / (k + 0.5 * dk);
        previousZ = rayZMax;
        if (rayZMin > rayZMax) {
            float swap = rayZMin;
            rayZMin = rayZMax;
            rayZMax = swap;
        }
        float sceneZ = linearDepth(texelFetch(depthBuffer, ivec2(hitPixel), 0).r);
        if (rayZMax >= sceneZ && rayZMin <= sceneZ + sslr.thickness) {
            vec3 point = q / k;
            float confidence = 1.0 - pow(i / sslr.maxSteps, sslr.extraParameter);
            hit = vec4(hitPixel / sslr.mipSize, distance(point, origin), confidence);
            return;
        }
        p += dp;
        q += dq;
        k += dk;
    }
}
