#version 450
#extension GL_GOOGLE_include_directive : require
#define LIGHT_TYPE LIGHT_DIRECTIONAL
#define SHADOW_CASCADES
#include "deferred_light.glsl"
