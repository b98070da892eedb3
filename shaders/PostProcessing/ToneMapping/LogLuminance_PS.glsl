#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "tone_mapping.glsl"

// One texel of the square log-luminance image, from the scene pixel at the centre of the part
// of the scene the texel covers: red holds log(luminance) when that pixel is lit (not darker
// than minimumLuminance), green 1 when it is and 0 when not. The mips of this image average both,
// so red / green of the last mip is the log of the geometric mean luminance of the lit pixels
// among those sampled. The square has about as many texels as the scene has pixels, so one pixel
// a texel measures the mean as well as more would, at a quarter of the reads.
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D scene;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 logLuminance;

void main() {
    const ivec2 sceneSize = textureSize(scene, 0);
    const ivec2 texel = clamp(ivec2(texCoord * vec2(sceneSize)), ivec2(0), sceneSize - 1);
    const float luminance = luminanceOf(texelFetch(scene, texel, 0).rgb);
    // NaN fails the comparison and counts as unlit; infinity counts as the brightest value.
    const bool lit = luminance >= minimumLuminance;
    logLuminance = vec4(lit ? log(min(luminance, maximumLuminance)) : 0.0, lit ? 1.0 : 0.0, 0.0, 1.0);
}
