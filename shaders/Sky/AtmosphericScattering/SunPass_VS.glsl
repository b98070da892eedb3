#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "sky_constants.glsl"

// The sun's billboard: the unit quad placed facing the camera in the sun's direction.
layout(location = ATTRIBUTE_POSITION) in vec3 position;
layout(location = VARYING_TEXCOORD) out vec2 texCoord;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    gl_Position = sky.sunWorldViewProjection * vec4(position.xy, 0.0, 1.0);
    texCoord = vec2(position.x * 0.5 + 0.5, 0.5 - position.y * 0.5);
}
