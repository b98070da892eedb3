#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// The quad on the far plane: depth 1 everywhere, so a less-equal test draws it only where
// nothing nearer was drawn.
layout(location = ATTRIBUTE_POSITION) in vec3 position;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() { gl_Position = vec4(position.xy, 1.0, 1.0); }
