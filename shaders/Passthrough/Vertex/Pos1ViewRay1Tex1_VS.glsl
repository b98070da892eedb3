#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "view_constants.glsl"

// As Pos1Tex1_VS, plus the view ray through the vertex: the view-space point of the far
// plane it covers, scaled to z = 1. Interpolated, it gives each pixel's ray, and
// viewPositionFromDepth turns it into the pixel's view-space position.
layout(location = ATTRIBUTE_POSITION) in vec3 position;
layout(location = VARYING_TEXCOORD) out vec2 texCoord;
layout(location = VARYING_VIEWRAY) out vec3 viewRay;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    gl_Position = vec4(position, 1.0);
    texCoord = vec2(position.x * 0.5 + 0.5, 0.5 - position.y * 0.5);
    vec4 farPoint = view.inverseProjection * vec4(position.xy, 1.0, 1.0);
    viewRay = farPoint.xyz / farPoint.z;
}
