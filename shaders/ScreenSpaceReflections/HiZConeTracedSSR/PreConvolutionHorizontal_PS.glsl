#version 450
#extension GL_GOOGLE_include_directive : require
#include "hiz_reflections.glsl"

#define BLUR_HORIZONTAL
#define BLUR_SOURCE_SLOT HIZ_SOURCE_SLOT
#define BLUR_SOURCE_SIZE hiZ.mipSize
#include "pyramid_blur.glsl"
