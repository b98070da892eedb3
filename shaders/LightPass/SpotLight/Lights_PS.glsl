#version 450
#extension GL_GOOGLE_include_directive : require
#define LIGHT_LIST
#define LIGHT_CONES
#include "deferred_light.glsl"
