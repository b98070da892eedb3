#version 450
#extension GL_GOOGLE_include_directive : require
#define LIGHT_TYPE LIGHT_SPOT
#define SHADOW_MAP
#include "deferred_light.glsl"
