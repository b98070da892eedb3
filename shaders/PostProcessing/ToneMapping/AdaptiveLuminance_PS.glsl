#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "tone_mapping.glsl"

// The adapted luminance of this frame: the previous frame's value moved a fixed share of the
// way towards the scene's current geometric mean luminance.
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D logLuminance;
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT + 1)) uniform sampler2D previousAdapted;
layout(location = 0) out vec4 adapted;

// Share of the remaining gap closed per frame.
const float adaptationRate = 0.04;

// Below this share of lit pixels the scene counts as black.
const float minimumLitShare = 1.0e-4;

// The geometric mean luminance of the lit pixels, or minimumLuminance when there are none.
float sceneAverage() {
    const vec2 mean = texelFetch(logLuminance, ivec2(0), lastMipLevel).rg;
    if (!(mean.g >= minimumLitShare))
        return minimumLuminance;
    return clamp(exp(mean.r / mean.g), minimumLuminance, maximumLuminance);
}

void main() {
    const float average = sceneAverage();
    float previous = texelFetch(previousAdapted, ivec2(0), 0).r;
    // After construction or a resize the previous texture holds whatever the driver left in
    // it: anything that is not a positive finite luminance starts the adaptation afresh.
    if (!(previous > 0.0) || isinf(previous) || isnan(previous))
        previous = average;
    const float value = previous + (average - previous) * adaptationRate;
    adapted = vec4(value, value, value, 1.0);
}
