#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "gaussian_blur.glsl"

void main() { colour = gaussianBlur(ivec2(1, 0)); }
