#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "perceptual_luma.glsl"
#include "tone_mapping.glsl"

// The scene pixel exposed for the adapted luminance and mapped into 0..1 by Hable's filmic
// curve, normalised so that the linear white point maps to 1. The result stays linear: an sRGB
// target encodes it on write. When the antialiasing filter comes straight after, its luma target
// is bound second and takes the mapped pixel's luma, which spares it a pass of its own.
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D scene;
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT + 1)) uniform sampler2D adaptedLuminance;
layout(location = 0) out vec4 colour;
layout(location = 1) out float luma;

// Exposure puts the adapted (average) luminance at the key value, doubled as the curve's toe
// and shoulder darken mid-tones.
const float keyValue = 0.18;
const float exposureBias = 2.0;

vec3 filmicCurve(vec3 x) {
    const float a = shoulderStrength, b = linearStrength, c = linearAngle;
    const float d = toeStrength, e = toeNumerator, f = toeDenominator;
    return (x * (a * x + c * b) + d * e) / (x * (a * x + b) + d * f) - e / f;
}

void main() {
    const vec4 hdr = texelFetch(scene, ivec2(gl_FragCoord.xy), 0);
    const float adapted =
        clamp(texelFetch(adaptedLuminance, ivec2(0), 0).r, minimumLuminance, maximumLuminance);
    const float exposure = exposureBias * keyValue / adapted;
    const vec3 exposed = clamp(hdr.rgb, vec3(0.0), vec3(maximumLuminance)) * exposure;
    const vec3 mapped = filmicCurve(exposed) / filmicCurve(vec3(linearWhite));
    colour = vec4(clamp(mapped, 0.0, 1.0), hdr.a);
    luma = perceptualLuma(colour.rgb);
}
