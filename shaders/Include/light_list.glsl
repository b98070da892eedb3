// LIGHT_COUNT (1 ... LIGHTS_PER_PASS) unshadowed lights of any kinds shaded in one loop, with
// their cones when LIGHT_CONES is defined (spot lights among them).
#ifndef VANTOR_LIGHT_LIST_GLSL
#define VANTOR_LIGHT_LIST_GLSL

#include "binding_model.glsl"
#include "lighting.glsl"

#ifdef LIGHT_CONES
#define LIGHT_CONES_SHADED true
#else
#define LIGHT_CONES_SHADED false
#endif

layout(std140, binding = CONSTANT_BUFFER(LIGHT_CONSTANTS_SLOT)) uniform LightListConstants {
    ListedLight lights[LIGHTS_PER_PASS];
}
lightList;

// The diffuse and specular light the surface reflects from all the list's lights. Each light's
// attenuation falls to 0 at its range, so no range test is needed.
void shadeLightList(Surface surface, out vec3 diffuse, out vec3 specular) {
    diffuse = vec3(0.0);
    specular = vec3(0.0);
    // A fixed count unrolls the loop: the driver reads a light's constants once per draw when
    // their place is a constant, but per pixel when it depends on a loop counter.
    for (int i = 0; i < LIGHT_COUNT; ++i) {
        vec3 lightDiffuse, lightSpecular;
        shadeListedLight(lightList.lights[i], LIGHT_CONES_SHADED, surface, lightDiffuse,
                         lightSpecular);
        diffuse += lightDiffuse;
        specular += lightSpecular;
    }
}

#endif
