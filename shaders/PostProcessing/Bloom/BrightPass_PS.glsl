#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// What of the reduced image glows: the part of each channel above brightThreshold, rescaled so
// that white (1) keeps all of its glow however high the threshold is. Values above white (an
// image that was not tone-mapped) glow as white does, so one very bright pixel cannot flood
// the blur.
layout(std140, binding = CONSTANT_BUFFER(EFFECT_CONSTANTS_SLOT)) uniform BloomConstants {
    float brightThreshold;
};

layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D source;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 colour;

void main() {
    const vec3 image = textureLod(source, texCoord, 0.0).rgb;
    const float headroom = max(1.0 - brightThreshold, 1e-3);
    const vec3 glow = clamp((image - brightThreshold) / headroom, 0.0, 1.0);
    // NaN in the image glows not at all.
    colour = vec4(mix(glow, vec3(0.0), isnan(glow)), 0.0);
}
