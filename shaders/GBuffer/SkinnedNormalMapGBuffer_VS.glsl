#version 450
#extension GL_GOOGLE_include_directive : require
#define NORMAL_MAPPED
#define SKINNED
#include "geometry_vertex.glsl"
