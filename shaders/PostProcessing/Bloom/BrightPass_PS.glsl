#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// What of the image glows, at the reduced size: the part of each channel above brightThreshold,
// rescaled so that white (1) keeps all of its glow however high the threshold is. Values above
// white (an image that was not tone-mapped) glow as white does, so one very bright pixel cannot
// flood the blur. The threshold is applied to the four source texels under the reduced texel
// before they are averaged, so that a bright line narrower than a reduced texel still glows
// instead of being averaged below the threshold.
layout(std140, binding = CONSTANT_BUFFER(EFFECT_CONSTANTS_SLOT)) uniform BloomConstants {
    float brightThreshold;
};

layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D source;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 colour;

vec3 glowAt(vec2 position) {
    const vec3 image = textureLod(source, position, 0.0).rgb;
    const float headroom = max(1.0 - brightThreshold, 1e-3);
    const vec3 glow = clamp((image - brightThreshold) / headroom, 0.0, 1.0);
    // NaN in the image glows not at all.
    return mix(glow, vec3(0.0), isnan(glow));
}

void main() {
    // Half a source texel each way: the centres of the 2 x 2 source texels under this texel
    // when the source is twice the target's size.
    const vec2 offset = 0.5 / vec2(textureSize(source, 0));
    const vec3 glow = glowAt(texCoord + vec2(-offset.x, -offset.y)) +
                      glowAt(texCoord + vec2(offset.x, -offset.y)) +
                      glowAt(texCoord + vec2(-offset.x, offset.y)) +
                      glowAt(texCoord + vec2(offset.x, offset.y));
    colour = vec4(glow * 0.25, 0.0);
}
