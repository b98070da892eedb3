#version 450
#extension GL_GOOGLE_include_directive : require
#define BLUR_DIRECTION vec2(0.0, 1.0)
#include "bilateral_blur.glsl"
