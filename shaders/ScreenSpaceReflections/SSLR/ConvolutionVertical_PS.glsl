#version 450
#extension GL_GOOGLE_include_directive : require
#include "sslr.glsl"

#define BLUR_SOURCE_SLOT SSLR_BLUR_SOURCE_SLOT
#define BLUR_SOURCE_SIZE sslr.mipSize
#include "pyramid_blur.glsl"
