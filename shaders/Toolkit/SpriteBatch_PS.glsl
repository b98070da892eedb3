#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// The sprite's colour with its alpha scaled by the coverage in the red channel of resource
// slot 0 (sampler slot 0).
layout(binding = TEXTURE_UNIT(0)) uniform sampler2D coverage;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 1) in vec4 colour;
layout(location = 0) out vec4 result;

void main() { result = vec4(colour.rgb, colour.a * texture(coverage, texCoord).r); }
