#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "light_terms.glsl"
#include "lighting.glsl"

// The ambient light, the albedo the G-buffer pass left in the ambient input, plus the diffuse
// and specular light terms (blended additively into target 0, in place of the combine pass).
layout(binding = TEXTURE_UNIT(AMBIENT_INPUT_SLOT)) uniform sampler2D ambientInput;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 colour;

void main() {
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec3 albedo = texelFetch(ambientInput, pixel, 0).rgb;
    colour = vec4(albedo * AMBIENT_LIGHT + lightTerms(pixel), 0.0);
}
