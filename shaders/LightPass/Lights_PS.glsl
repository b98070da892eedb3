#version 450
#extension GL_GOOGLE_include_directive : require
#define LIGHT_LIST
#include "deferred_light.glsl"
