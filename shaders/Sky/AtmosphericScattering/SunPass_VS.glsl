#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "sky_constants.glsl"
#include "view_constants.glsl"

// The sun's billboard: the unit quad placed facing the camera in the sun's direction, with the
// view-space point of each corner for the pixel's direction.
layout(location = ATTRIBUTE_POSITION) in vec3 position;
layout(location = VARYING_TEXCOORD) out vec2 texCoord;
layout(location = VARYING_VIEWRAY) out vec3 viewPosition;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    gl_Position = sky.sunWorldViewProjection * vec4(position.xy, 0.0, 1.0);
    const vec4 point = view.inverseProjection * gl_Position;
    viewPosition = point.xyz / point.w;
    texCoord = vec2(position.x * 0.5 + 0.5, 0.5 - position.y * 0.5);
}
