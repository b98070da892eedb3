#version 450
#extension GL_GOOGLE_include_directive : require
// Drawn like the unshadowed light until its shadow map is sampled.
#define LIGHT_TYPE LIGHT_DIRECTIONAL
#include "deferred_light.glsl"
