// The constants of one draw of the precomputation: the altitude layer of the inscattering table
// being drawn, and the switches of the multiple-scattering passes.
#ifndef VANTOR_ATMOSPHERE_LAYER_GLSL
#define VANTOR_ATMOSPHERE_LAYER_GLSL

#include "binding_model.glsl"

layout(std140, binding = CONSTANT_BUFFER(LAYER_CONSTANTS_SLOT)) uniform LayerConstants {
    // (top - r, rho + H, r - ground, rho) with rho = sqrt(r^2 - ground^2) and H its value at
    // the top: the distances the mu parameterisation of the layer needs.
    vec4 layerDistances;
    float layerRadius;
    int layer;
    // 1 in the first multiple-scattering order, whose input still has Rayleigh and Mie apart
    // and without their phase functions.
    float firstOrder;
    float copyFactor;
}
layerConstants;

#endif
