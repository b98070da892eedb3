#version 450
#extension GL_GOOGLE_include_directive : require
#define LIGHT_TYPE LIGHT_POINT
#define SHADOW_CUBE
#include "deferred_light.glsl"
