#version 450
#extension GL_GOOGLE_include_directive : require
#define LIGHT_CONES
#include "lit_ambient.glsl"
