#version 450
#extension GL_GOOGLE_include_directive : require
#define BLUR_DIRECTION ivec2(1, 0)
#include "bilateral_blur.glsl"
