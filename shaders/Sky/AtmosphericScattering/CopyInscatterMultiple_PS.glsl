#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "atmosphere.glsl"
#include "atmosphere_layer.glsl"

// Adds one order of multiple scattering to the kept table. The table stores Rayleigh without its
// phase function (the sky applies it), so the order's light is divided by it here.
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler3D deltaScattering;
layout(location = 0) out vec4 inscatter;

void main() {
    const float nu = tableCosines(gl_FragCoord.xy, layerConstants.layerRadius,
                                  layerConstants.layerDistances).z;
    const vec3 order =
        texelFetch(deltaScattering, ivec3(ivec2(gl_FragCoord.xy), layerConstants.layer), 0).rgb;
    inscatter = vec4(order / rayleighPhase(nu), 0.0);
}
