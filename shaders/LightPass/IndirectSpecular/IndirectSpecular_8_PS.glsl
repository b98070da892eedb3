#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "indirect_specular.glsl"

// The environment probes' reflections on their own (zero on the sky, which spares clearing the
// target first).
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = VARYING_VIEWRAY) in vec3 viewRay;
layout(location = 0) out vec4 colour;

void main() { colour = vec4(indirectSpecular(ivec2(gl_FragCoord.xy), viewRay), 0.0); }
