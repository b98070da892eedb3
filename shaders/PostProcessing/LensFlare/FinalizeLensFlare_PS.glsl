#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "lens_flare.glsl"

// A share of the blurred lens features, upsampled and added onto the image by the blend state,
// brightened where the lens is dirty and along the rays of the lens star. A missing lens texture
// reads as black (no texture is bound at its slot) and leaves the features as they are. Alpha
// adds nothing.
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D features;
layout(binding = TEXTURE_UNIT(LENS_DIRT_SLOT)) uniform sampler2D lensDirt;
layout(binding = TEXTURE_UNIT(LENS_STAR_SLOT)) uniform sampler2D lensStar;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 colour;

// Ghosts are faint reflections inside the lens: a small share of the light they image.
const float flareStrength = 0.04;
const float dirtStrength = 2.0;
const float starStrength = 1.0;

void main() {
    const vec3 lens = vec3(1.0) + textureLod(lensDirt, texCoord, 0.0).rgb * dirtStrength +
                      textureLod(lensStar, texCoord, 0.0).rgb * starStrength;
    const vec3 flare = textureLod(features, texCoord, 0.0).rgb * lens * flareStrength;
    colour = vec4(finiteLight(flare), 0.0);
}
