#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "sky_constants.glsl"

// The sun's disc at its brightness; the atmosphere pass attenuates it by the air it crosses.
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D sunImage;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 colour;

void main() { colour = vec4(texture(sunImage, texCoord).rgb * sky.sunPassScale, 0.0); }
