#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "lighting.glsl"

// The ambient light: the albedo the G-buffer pass left in the ambient input.
layout(binding = TEXTURE_UNIT(AMBIENT_INPUT_SLOT)) uniform sampler2D ambientInput;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 colour;

void main() {
    vec3 albedo = texelFetch(ambientInput, ivec2(gl_FragCoord.xy), 0).rgb;
    colour = vec4(albedo * AMBIENT_LIGHT, 0.0);
}
