#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// The interpolated view ray, for checking the passthrough shader that makes it.
layout(location = VARYING_VIEWRAY) in vec3 viewRay;
layout(location = 0) out vec4 target;

void main() { target = vec4(viewRay, 1.0); }
