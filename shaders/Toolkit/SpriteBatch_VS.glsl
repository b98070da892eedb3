#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// Sprite corners arrive already in clip space; texture coordinates and colour pass through.
layout(location = ATTRIBUTE_POSITION) in vec2 position;
layout(location = ATTRIBUTE_TEXCOORD0) in vec2 texCoordIn;
layout(location = ATTRIBUTE_COLOR) in vec4 colourIn;
layout(location = VARYING_TEXCOORD) out vec2 texCoord;
layout(location = 1) out vec4 colour;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    gl_Position = vec4(position, 0.0, 1.0);
    texCoord = texCoordIn;
    colour = colourIn;
}
