#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// Light shafts by radial blur: the pixel's own colour plus sampleCount samples on the way from
// the pixel towards lightPosition, covering `density` of that way, the k-th weighted by
// weight * decay^(k - 1); the sum times exposure. Bright parts of the source thus smear outward,
// away from the light, fading with their distance from it.
layout(std140, binding = CONSTANT_BUFFER(EFFECT_CONSTANTS_SLOT)) uniform LightStreaksConstants {
    vec2 lightPosition;
    float density;
    float decay;
    float weight;
    float exposure;
    int sampleCount;
    float zero;
};

layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D source;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 colour;

// The largest value the half-float targets hold: a brighter sum would become infinite there.
const float largestHalf = 65504.0;

void main() {
    const vec2 step = (texCoord - lightPosition) * density / float(max(sampleCount, 1));
    vec2 position = texCoord;
    vec3 sum = textureLod(source, position, 0.0).rgb;
    float illumination = 1.0;
    for (int i = 0; i < sampleCount; ++i) {
        position -= step;
        sum += textureLod(source, position, 0.0).rgb * (illumination * weight);
        illumination *= decay;
    }
    const vec3 streak = sum * exposure;
    // What is added onto the destination only ever brightens it and stays finite: a NaN (from
    // NaN constants, or an infinite exposure times black) adds nothing rather than spoiling the
    // destination for good. Alpha is left to the destination.
    colour = vec4(mix(clamp(streak, 0.0, largestHalf), vec3(0.0), isnan(streak)), 0.0);
}
