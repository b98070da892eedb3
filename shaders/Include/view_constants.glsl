// The per-view constants (240 bytes, constant buffer slot 11 of every stage) and the
// reconstruction of view-space positions from the depth buffer.
#ifndef VANTOR_VIEW_CONSTANTS_GLSL
#define VANTOR_VIEW_CONSTANTS_GLSL

#include "binding_model.glsl"

layout(std140, binding = CONSTANT_BUFFER(VIEW_CONSTANTS_SLOT)) uniform ViewConstants {
    layout(row_major) mat4 inverseView;
    layout(row_major) mat4 inverseProjection;
    layout(row_major) mat4 textureProjection;
    float depthScale;  // far / (far - near)
    float depthOffset; // -near * far / (far - near)
    float inverseWidth;
    float inverseHeight;
    vec3 cameraPosition;
    float frameTime;
    uint environmentMipLevel;
    float verticalFieldOfView;
    vec2 viewPadding;
}
view;

// The view-space depth (distance along +z) of a depth-buffer value.
float linearDepth(float depth) { return view.depthOffset / (depth - view.depthScale); }

// The view-space position of a pixel from the view ray of the passthrough vertex shader
// (a direction whose z is 1) and the pixel's depth-buffer value.
vec3 viewPositionFromDepth(vec3 viewRay, float depth) { return viewRay * linearDepth(depth); }

#endif
