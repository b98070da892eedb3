#version 450
#extension GL_GOOGLE_include_directive : require
#define LIGHT_CONES
// The global probe only: a view with local probes keeps the separate passes.
#define PROBE_COUNT 0
#include "lit_ambient.glsl"
