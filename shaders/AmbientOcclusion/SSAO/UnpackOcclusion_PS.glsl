#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// The blurred occlusion of each pixel taken out of its packed texel (four pixels of a row a
// texel, see bilateral_blur.glsl), into the single-channel image the ambient pass reads.
layout(binding = TEXTURE_UNIT(SSAO_BLUR_INPUT_SLOT)) uniform sampler2D packedOcclusion;
layout(location = 0) out vec4 occlusion;

void main() {
    const ivec2 pixel = ivec2(gl_FragCoord.xy);
    occlusion = vec4(texelFetch(packedOcclusion, ivec2(pixel.x / 4, pixel.y), 0)[pixel.x % 4]);
}
