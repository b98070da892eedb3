// What both screen-space reflection effects share: the reflection ray of a G-buffer pixel, the
// cone a rough surface gathers its reflection over, the fades that hide where screen-space
// information runs out, and the reflectance the environment probes use too.
#ifndef VANTOR_REFLECTION_CONES_GLSL
#define VANTOR_REFLECTION_CONES_GLSL

#include "gbuffer_encoding.glsl"
#include "view_constants.glsl"

// The most circles a cone is gathered from.
#define CONE_STEPS 7

// The camera's near clip distance, from the depth coefficients.
float nearClipDistance() { return -view.depthOffset / view.depthScale; }

// The tangent of half the opening angle of the cone that holds most of the specular lobe of a
// surface of this roughness (through the equivalent Phong exponent).
float coneTangent(float roughness) {
    float alpha = max(roughness * roughness, 1e-3);
    float power = 2.0 / (alpha * alpha) - 2.0;
    float cosAngle = clamp(pow(0.244, 1.0 / (power + 1.0)), -1.0, 1.0);
    // tan(acos(c) / 2), by the half-angle identity.
    return sqrt((1.0 - cosAngle) / (1.0 + cosAngle));
}

// The radius of the circle inscribed in an isosceles triangle of base `base` and height
// `height`: the footprint of the cone at that length.
float inscribedRadius(float base, float height) {
    float base2 = base * base;
    float height4 = 4.0 * height * height;
    return base * (sqrt(base2 + height4) - base) / max(4.0 * height, 1e-5);
}

// 1 well inside the screen, falling to 0 as a texture position nears its edge: from `start` to
// `end` of the way from the centre to the edge.
float screenEdgeFade(vec2 uv, float start, float end) {
    vec2 fromCentre = abs(uv * 2.0 - 1.0);
    return 1.0 - smoothstep(start, end, max(fromCentre.x, fromCentre.y));
}

// Rays that turn back towards the camera find what the screen does not show: fade them out.
float towardsCameraFade(vec3 reflected) { return smoothstep(-0.35, 0.0, reflected.z); }

// The share of the environment a surface reflects, as the probe reflections weigh it.
vec3 reflectance(vec3 f0, float roughness, float nDotV) {
    return f0 + (max(vec3(1.0 - roughness), f0) - f0) * pow(1.0 - nDotV, 5.0);
}

// The colour pyramid read along a cone from the pixel at `startUV` to the ray's hit at `hitUV`:
// circles that fill the cone from the hit back towards the pixel, each read at the pyramid level
// whose blur matches its radius, weighted by `weights` at that level when `useWeights` is set (a
// single circle otherwise). rgb the gathered colour, a the weight gathered (at most 1). The level
// is a whole one: the sampler then reads one level instead of blending two, which halves the
// reads of a software rasterizer, and the circles of neighbouring sizes still blend the steps.
vec4 gatherCone(sampler2D colourChain, sampler2D weights, bool useWeights, vec2 startUV,
                vec2 hitUV, vec2 size, float tangent, float lastMip) {
    vec2 delta = (hitUV - startUV) * size;
    float adjacent = length(delta);
    vec2 direction = adjacent > 0.0 ? delta / adjacent : vec2(0.0);
    vec4 total = vec4(0.0);
    for (int i = 0; i < CONE_STEPS; ++i) {
        float radius = inscribedRadius(2.0 * tangent * adjacent, adjacent);
        vec2 uv = (startUV * size + direction * (adjacent - radius)) / size;
        float level = round(clamp(log2(max(radius, 1.0)), 0.0, lastMip));
        vec3 colour = textureLod(colourChain, uv, level).rgb;
        float weight = useWeights ? textureLod(weights, uv, level).r : 1.0;
        weight = min(weight, 1.0 - total.a);
        total += vec4(colour * weight, weight);
        adjacent -= 2.0 * radius;
        if (!useWeights || total.a >= 1.0 || radius < 1.0 || adjacent <= 1.0)
            break;
    }
    if (total.a > 0.0)
        total.rgb /= total.a;
    return total;
}

#endif
