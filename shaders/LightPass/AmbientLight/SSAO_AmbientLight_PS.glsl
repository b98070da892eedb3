#version 450
#extension GL_GOOGLE_include_directive : require
#include "ambient_light.glsl"

// The ambient pass with the occlusion result (blended additively into target 0).
layout(binding = TEXTURE_UNIT(OCCLUSION_SLOT)) uniform sampler2D occlusion;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 colour;

void main() {
    float visibility = textureLod(occlusion, texCoord, 0.0).r;
    colour = vec4(ambientPassColour(ivec2(gl_FragCoord.xy), visibility), 0.0);
}
