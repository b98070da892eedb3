// Constants and shared values of the tone-mapping passes.
#ifndef VANTOR_TONE_MAPPING_GLSL
#define VANTOR_TONE_MAPPING_GLSL

// The last mip of the log-luminance chain and Hable's filmic curve parameters A to F and W.
layout(std140, binding = CONSTANT_BUFFER(EFFECT_CONSTANTS_SLOT)) uniform ToneMappingConstants {
    int lastMipLevel;
    float shoulderStrength;
    float linearStrength;
    float linearAngle;
    float toeStrength;
    float toeNumerator;
    float toeDenominator;
    float linearWhite;
};

// Pixels darker than this are left out of the scene average: unlit background would otherwise
// drag the exposure up until everything lit is white. Also the darkest adapted luminance.
const float minimumLuminance = 1.0e-3;
// The largest value a half-float target holds: brighter (or infinite) input counts as this.
const float maximumLuminance = 65504.0;

float luminanceOf(vec3 colour) { return dot(colour, vec3(0.2126, 0.7152, 0.0722)); }

#endif
