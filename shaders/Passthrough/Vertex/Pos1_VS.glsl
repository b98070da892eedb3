#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// The full-screen quad's position, passed to clip space unchanged.
layout(location = ATTRIBUTE_POSITION) in vec3 position;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() { gl_Position = vec4(position, 1.0); }
