// The constants of the sun's billboard pass (144 bytes).
#ifndef VANTOR_SKY_CONSTANTS_GLSL
#define VANTOR_SKY_CONSTANTS_GLSL

#include "binding_model.glsl"

layout(std140, binding = CONSTANT_BUFFER(SKY_CONSTANTS_SLOT)) uniform SkyConstants {
    // The direction towards the sun, in the world.
    vec3 sunToDirection;
    // Brightness of the sun's disc.
    float sunPassScale;
    layout(row_major) mat4 viewMatrix;
    layout(row_major) mat4 sunWorldViewProjection;
}
sky;

#endif
