#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// The quad's position, and texture coordinates spanning the target: (0, 0) at its top-left
// corner, (1, 1) at its bottom-right.
layout(location = ATTRIBUTE_POSITION) in vec3 position;
layout(location = VARYING_TEXCOORD) out vec2 texCoord;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    gl_Position = vec4(position, 1.0);
    texCoord = vec2(position.x * 0.5 + 0.5, 0.5 - position.y * 0.5);
}
