// A texel of the occlusion blur's targets, four bytes: the occlusion in red (1 open, 0 fully
// occluded) and the pixel's nearness, near plane / view depth (1 at the near plane, 0 on the
// sky), as a 24-bit fraction in green, blue and alpha (high byte first). The nearness varies
// linearly across a plane on screen, as the depth buffer's value does, and keeps the depth
// buffer's precision. A software rasterizer reads a four-byte texel about twice as fast as a
// float one, and the blur reads nine a pixel sixteen times a frame.
#ifndef VANTOR_OCCLUSION_TEXEL_GLSL
#define VANTOR_OCCLUSION_TEXEL_GLSL

struct OcclusionTexel {
    float occlusion;
    float nearness;
};

const float nearnessSteps = 16777215.0; // 2^24 - 1

// The bytes weighed by their places: the 24-bit value over 255 * 65536, within a hair of the
// nearness packed (the bytes come back as multiples of 1 / 255 that need no rounding here).
OcclusionTexel unpackOcclusionTexel(vec4 texel) {
    const float scale = (255.0 * 65536.0) / nearnessSteps;
    return OcclusionTexel(texel.r, dot(texel.gba, vec3(1.0, 1.0 / 256.0, 1.0 / 65536.0)) * scale);
}

vec4 packOcclusionTexel(OcclusionTexel texel) {
    const float steps = round(clamp(texel.nearness, 0.0, 1.0) * nearnessSteps);
    const float high = floor(steps / 65536.0);
    const float middle = floor((steps - high * 65536.0) / 256.0);
    const float low = steps - high * 65536.0 - middle * 256.0;
    return vec4(texel.occlusion, vec3(high, middle, low) / 255.0);
}

#endif
