// The diffuse and specular light terms the light passes added up, read by the pass that adds
// them onto the light accumulation.
#ifndef VANTOR_LIGHT_TERMS_GLSL
#define VANTOR_LIGHT_TERMS_GLSL

#include "binding_model.glsl"

layout(binding = TEXTURE_UNIT(DIFFUSE_LIGHT_SLOT)) uniform sampler2D diffuseLight;
layout(binding = TEXTURE_UNIT(SPECULAR_LIGHT_SLOT)) uniform sampler2D specularLight;

vec3 lightTerms(ivec2 pixel) {
    return texelFetch(diffuseLight, pixel, 0).rgb + texelFetch(specularLight, pixel, 0).rgb;
}

#endif
