#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "tone_mapping.glsl"

// One texel of the square log-luminance image, from four points spread over the part of the
// scene the texel covers: red holds the mean of log(luminance) over the points that are lit
// (not darker than minimumLuminance) weighted by their share, green that share. The mips of
// this image average both, so red / green of the last mip is the log of the geometric mean
// luminance of the scene's lit pixels.
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D scene;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 logLuminance;

void main() {
    const ivec2 sceneSize = textureSize(scene, 0);
    const vec2 footprint = vec2(sceneSize) / float(1 << lastMipLevel);
    const vec2 centre = texCoord * vec2(sceneSize);
    float logSum = 0.0;
    float litCount = 0.0;
    for (int i = 0; i < 4; ++i) {
        const vec2 offset = vec2((i & 1) == 0 ? -0.25 : 0.25, (i & 2) == 0 ? -0.25 : 0.25);
        const ivec2 texel = clamp(ivec2(centre + offset * footprint), ivec2(0), sceneSize - 1);
        const float luminance = luminanceOf(texelFetch(scene, texel, 0).rgb);
        // NaN fails the comparison and counts as unlit; infinity counts as the brightest value.
        if (luminance >= minimumLuminance) {
            logSum += log(min(luminance, maximumLuminance));
            litCount += 1.0;
        }
    }
    logLuminance = vec4(logSum * 0.25, litCount * 0.25, 0.0, 1.0);
}
