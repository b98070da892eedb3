// The constants every lens-flare pass reads.
#ifndef VANTOR_LENS_FLARE_GLSL
#define VANTOR_LENS_FLARE_GLSL

layout(std140, binding = CONSTANT_BUFFER(EFFECT_CONSTANTS_SLOT)) uniform LensFlareConstants {
    float brightPassScale;
    float brightPassBias;
    int ghostCount;
    float ghostDispersal;
    float haloWidth;
    float chromaticDistortion;
    vec2 texelSize;
};

// The largest value the half-float targets hold: anything brighter would become infinite there.
const float largestHalf = 65504.0;

// Light as the passes store and add it: finite, never negative, NaN as none.
vec3 finiteLight(vec3 light) {
    return mix(clamp(light, 0.0, largestHalf), vec3(0.0), isnan(light));
}

#endif
