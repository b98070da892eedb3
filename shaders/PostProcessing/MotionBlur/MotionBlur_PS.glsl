#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// The scene averaged along the pixel's screen-space velocity (texture units per frame, as the
// geometry passes write it into G-buffer target 3) times velocityScale: samples about one pixel
// apart on a segment centred on the pixel, at most sampleCount of them. A pixel that moves less
// than half a pixel keeps its colour exactly.
layout(std140, binding = CONSTANT_BUFFER(EFFECT_CONSTANTS_SLOT)) uniform MotionBlurConstants {
    float velocityScale;
    int sampleCount;
    vec2 zero;
};

layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D velocity;
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT + 1)) uniform sampler2D scene;
layout(location = 0) out vec4 colour;

// Row 0 is the top row; positions outside the image read its border.
vec4 sceneAt(vec2 position, vec2 lastTexel) {
    return texelFetch(scene, ivec2(clamp(position, vec2(0.0), lastTexel)), 0);
}

void main() {
    const ivec2 pixel = ivec2(gl_FragCoord.xy);
    const vec2 sceneSize = vec2(textureSize(scene, 0));
    const vec2 travel = texelFetch(velocity, pixel, 0).xy * velocityScale * sceneSize;
    const float travelLength = length(travel);
    // NaN fails the first test; an infinite length would give no usable sample positions.
    if (!(travelLength >= 0.5) || isinf(travelLength) || sampleCount < 2) {
        colour = texelFetch(scene, pixel, 0);
        return;
    }
    const int samples = int(min(ceil(travelLength) + 1.0, float(sampleCount)));
    const vec2 step = travel / float(samples - 1);
    const vec2 lastTexel = sceneSize - 1.0;
    vec2 position = gl_FragCoord.xy - 0.5 * travel;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < samples; ++i, position += step)
        sum += sceneAt(position, lastTexel);
    colour = sum / float(samples);
}
