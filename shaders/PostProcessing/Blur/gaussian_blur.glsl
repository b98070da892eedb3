// A separable Gaussian blur along one axis of the source, read texel by texel at the size it is
// drawn at (the target and the source have one size). Texels past the border repeat the border
// texel, so light at an edge neither leaks away nor wraps to the far side.
#ifndef VANTOR_GAUSSIAN_BLUR_GLSL
#define VANTOR_GAUSSIAN_BLUR_GLSL

layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D source;
layout(location = 0) out vec4 colour;

// Weights of the texels 0 to 4 away, a Gaussian of standard deviation 1.5 texels, normalised so
// that the 9 taps sum to 1: a uniform image stays as it is. Rounds of the blur widen it further.
const int blurRadius = 4;
const float blurWeights[blurRadius + 1] = float[](0.266560, 0.213445, 0.109586, 0.036075, 0.007614);

vec4 gaussianBlur(ivec2 axis) {
    const ivec2 centre = ivec2(gl_FragCoord.xy);
    const ivec2 last = textureSize(source, 0) - 1;
    vec4 sum = texelFetch(source, centre, 0) * blurWeights[0];
    for (int i = 1; i <= blurRadius; ++i) {
        const ivec2 offset = axis * i;
        sum += (texelFetch(source, clamp(centre + offset, ivec2(0), last), 0) +
                texelFetch(source, clamp(centre - offset, ivec2(0), last), 0)) *
               blurWeights[i];
    }
    return sum;
}

#endif
