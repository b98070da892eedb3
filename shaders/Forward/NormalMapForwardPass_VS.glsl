#version 450
#extension GL_GOOGLE_include_directive : require
#define NORMAL_MAPPED
#include "geometry_vertex.glsl"
