#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// The diffuse and specular light terms added together (blended additively into target 0).
layout(binding = TEXTURE_UNIT(DIFFUSE_LIGHT_SLOT)) uniform sampler2D diffuseLight;
layout(binding = TEXTURE_UNIT(SPECULAR_LIGHT_SLOT)) uniform sampler2D specularLight;
layout(location = 0) out vec4 colour;

void main() {
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    colour = vec4(texelFetch(diffuseLight, pixel, 0).rgb + texelFetch(specularLight, pixel, 0).rgb, 0.0);
}
