#version 450
#extension GL_GOOGLE_include_directive : require
#define ALPHA_CLIP
#include "shadow_vertex.glsl"
