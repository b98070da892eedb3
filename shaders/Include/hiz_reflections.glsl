// The constants of every hierarchical-depth reflection pass.
#ifndef VANTOR_HIZ_REFLECTIONS_GLSL
#define VANTOR_HIZ_REFLECTIONS_GLSL

#include "binding_model.glsl"

layout(std140, binding = CONSTANT_BUFFER(EFFECT_CONSTANTS_SLOT)) uniform HiZConstants {
    int mipCount;
    int currentMip;
    int previousMip;
    float traceLimit;
    vec2 mipSize;
    float epsilon;
    float intensity;
}
hiZ;

#endif
