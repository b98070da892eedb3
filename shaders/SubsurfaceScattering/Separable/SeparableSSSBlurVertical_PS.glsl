#version 450
#extension GL_GOOGLE_include_directive : require
#define SSS_DIRECTION vec2(0.0, 1.0)
#include "separable_sss.glsl"
