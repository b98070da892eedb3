// The constants of every linear screen-space reflection pass.
#ifndef VANTOR_SSLR_GLSL
#define VANTOR_SSLR_GLSL

#include "binding_model.glsl"

layout(std140, binding = CONSTANT_BUFFER(EFFECT_CONSTANTS_SLOT)) uniform SSLRConstants {
    vec2 mipSize;
    float thickness;
    float nearPlane;
    float stride;
    float maxSteps;
    float maxDistance;
    float epsilon;
    float mipCount;
    float fadeStart;
    float fadeEnd;
    float extraParameter;
}
sslr;

#endif
