// What every pixel of one view's sky shares, computed once for the view (128 bytes): the
// camera in the planet's frame (kilometres) and the terms that depend only on its height and
// the sun.
#ifndef VANTOR_SKY_VIEW_GLSL
#define VANTOR_SKY_VIEW_GLSL

#include "binding_model.glsl"

layout(std140, row_major, binding = CONSTANT_BUFFER(SKY_VIEW_CONSTANTS_SLOT)) uniform SkyViewConstants {
    // View-space directions into the planet's frame (the upper 3 x 3).
    mat4 viewToPlanet;
    vec3 position;
    // The observer's radius, kept just above the ground.
    float r;
    vec3 toSun;
    // The sun's cosine to the observer's zenith.
    float muS;
    // The air's extinction per kilometre at the observer's height.
    vec3 extinction;
    // The Mie term's weight: 1 with the sun above the horizon, fading to 0 just below it.
    float sunAbove;
    // Mie's colour from the red channel the table stores.
    vec3 mieColourRatio;
    float spare;
}
observer;

#endif
