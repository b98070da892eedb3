#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// The vertex colour times the texel of resource slot 0 (sampler slot 0): the font atlas holds
// white with coverage in alpha, so glyphs and solid shapes (its white texel) come out alike.
layout(binding = TEXTURE_UNIT(0)) uniform sampler2D image;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 1) in vec4 colour;
layout(location = 0) out vec4 result;

void main() { result = colour * texture(image, texCoord); }
