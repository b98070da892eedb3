#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// Resource slot 0 through sampler slot 0 at texture coordinates scaled and offset, to reach
// outside the texture.
layout(std140, binding = CONSTANT_BUFFER(0)) uniform Constants {
    vec4 scaleOffset;
};
layout(binding = TEXTURE_UNIT(0)) uniform sampler2D source;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 target;

void main() { target = texture(source, texCoord * scaleOffset.xy + scaleOffset.zw); }
