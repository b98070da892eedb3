#version 450
#extension GL_GOOGLE_include_directive : require
#define ALPHA_CLIP
#include "geometry_pixel.glsl"
