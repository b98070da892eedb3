#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// Seeds the three pyramids' first levels: the lit image, the depth as its own nearest and
// farthest value, and full visibility.
layout(binding = TEXTURE_UNIT(HIZ_SEED_COLOUR_SLOT)) uniform sampler2D litImage;
layout(binding = TEXTURE_UNIT(HIZ_SEED_DEPTH_SLOT)) uniform sampler2D depthBuffer;
layout(location = 0) out vec4 colour;
layout(location = 1) out vec4 depthRange;
layout(location = 2) out vec4 visibility;

void main() {
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    colour = vec4(texelFetch(litImage, pixel, 0).rgb, 1.0);
    float depth = texelFetch(depthBuffer, pixel, 0).r;
    depthRange = vec4(depth, depth, 0.0, 0.0);
    visibility = vec4(1.0);
}
