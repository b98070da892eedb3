#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// The blurred glow, upsampled bilinearly and added onto the image by the blend state. Alpha adds
// nothing, so the image's alpha stays as it was.
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D glow;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 colour;

void main() { colour = vec4(textureLod(glow, texCoord, 0.0).rgb, 0.0); }
