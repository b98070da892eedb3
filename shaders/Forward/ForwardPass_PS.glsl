#version 450
#extension GL_GOOGLE_include_directive : require
#define FORWARD
#include "geometry_pixel.glsl"
