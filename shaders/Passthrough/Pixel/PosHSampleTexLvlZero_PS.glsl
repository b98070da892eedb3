#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// Resource slot 0 sampled at mip level 0 with sampler slot 0.
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D source;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 colour;

void main() { colour = textureLod(source, texCoord, 0.0); }
