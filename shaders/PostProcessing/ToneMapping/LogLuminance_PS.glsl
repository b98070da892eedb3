#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "tone_mapping.glsl"

// One texel of the square log-luminance image: the mean of log(luminance) at four points
// spread over the part of the scene the texel covers. The mips of this image then average the
// logarithms, so the last mip holds the log of the scene's geometric mean luminance.
layout(binding = TEXTURE_UNIT(0)) uniform sampler2D scene;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 logLuminance;

float logLuminanceAt(ivec2 texel) {
    float luminance = luminanceOf(texelFetch(scene, texel, 0).rgb);
    // NaN and negative values count as black.
    if (!(luminance >= 0.0))
        luminance = 0.0;
    return log(clamp(luminance + minimumLuminance, minimumLuminance, maximumLuminance));
}

void main() {
    const ivec2 sceneSize = textureSize(scene, 0);
    const vec2 footprint = vec2(sceneSize) / float(1 << lastMipLevel);
    const vec2 centre = texCoord * vec2(sceneSize);
    float sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        const vec2 offset = vec2((i & 1) == 0 ? -0.25 : 0.25, (i & 2) == 0 ? -0.25 : 0.25);
        const ivec2 texel = clamp(ivec2(centre + offset * footprint), ivec2(0), sceneSize - 1);
        sum += logLuminanceAt(texel);
    }
    const float value = sum * 0.25;
    logLuminance = vec4(value, value, value, 1.0);
}
