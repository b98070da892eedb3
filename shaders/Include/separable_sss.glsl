// One direction of the subsurface blur: define SSS_DIRECTION (vec2(1, 0) or vec2(0, 1)) before
// including. A seven-tap Gaussian over a fixed width on the surface, so the blur narrows on
// screen with distance; a tap on an unmarked pixel or on a surface at another depth stands in
// with the pixel's own light, so no light bleeds in from behind or from other materials.
#ifndef VANTOR_SEPARABLE_SSS_GLSL
#define VANTOR_SEPARABLE_SSS_GLSL

#include "binding_model.glsl"
#include "view_constants.glsl"

layout(binding = TEXTURE_UNIT(SSS_INPUT_SLOT)) uniform sampler2D diffuseLight;
layout(binding = TEXTURE_UNIT_SAMPLER1(GBUFFER_SLOT_NORMAL)) uniform sampler2D gNormalFlag;
layout(binding = TEXTURE_UNIT_SAMPLER1(GBUFFER_SLOT_DEPTH)) uniform sampler2D gDepth;

layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = VARYING_VIEWRAY) in vec3 viewRay;
layout(location = 0) out vec4 colour;

// How far light spreads under a marked surface, in world units, on either side of a pixel.
const float scatteringWidth = 0.15;
const int tapCount = 7;
const float tapOffsets[tapCount] =
    float[](-1.0, -2.0 / 3.0, -1.0 / 3.0, 0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0);
// exp(-2 x^2) at the offsets, normalised.
const float tapWeights[tapCount] =
    float[](0.03663, 0.11128, 0.21675, 0.27068, 0.21675, 0.11128, 0.03663);

void main() {
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec4 centre = texelFetch(diffuseLight, pixel, 0);
    float depth = linearDepth(texelFetch(gDepth, pixel, 0).r);
    // The width projected at this depth, in texture coordinates.
    float tanHalfFov = tan(0.5 * view.verticalFieldOfView);
    float reachY = scatteringWidth * 0.5 / (tanHalfFov * depth);
    vec2 reach = SSS_DIRECTION * vec2(reachY * view.inverseWidth / view.inverseHeight, reachY);
    vec3 sum = vec3(0.0);
    for (int i = 0; i < tapCount; ++i) {
        vec2 at = texCoord + tapOffsets[i] * reach;
        vec3 tap = textureLod(diffuseLight, at, 0.0).rgb;
        float tapDepth = linearDepth(textureLod(gDepth, at, 0.0).r);
        bool marked = textureLod(gNormalFlag, at, 0.0).a >= 0.5;
        float sameSurface = marked ? clamp(1.0 - abs(tapDepth - depth) / scatteringWidth, 0.0, 1.0)
                                   : 0.0;
        sum += tapWeights[i] * mix(centre.rgb, tap, sameSurface);
    }
    colour = vec4(sum, centre.a);
}

#endif
