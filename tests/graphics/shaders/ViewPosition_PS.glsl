#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "view_constants.glsl"

// The view-space position rebuilt from the depth at slot 0 and the interpolated view ray.
layout(binding = TEXTURE_UNIT(0)) uniform sampler2D depthBuffer;
layout(location = VARYING_VIEWRAY) in vec3 viewRay;
layout(location = 0) out vec4 target;

void main() {
    float depth = texelFetch(depthBuffer, ivec2(gl_FragCoord.xy), 0).r;
    target = vec4(viewPositionFromDepth(viewRay, depth), 1.0);
}
