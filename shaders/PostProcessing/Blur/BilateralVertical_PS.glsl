#version 450
#extension GL_GOOGLE_include_directive : require
#define BLUR_DIRECTION ivec2(0, 1)
#include "bilateral_blur.glsl"
