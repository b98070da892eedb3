#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "atmosphere.glsl"

// Ground irradiance from the sun seen directly through the atmosphere.
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D transmittanceTable;
layout(location = 0) out vec4 irradiance;

void main() {
    const vec2 rMuS = irradianceRadiusCosine(gl_FragCoord.xy);
    irradiance = vec4(transmittanceAt(transmittanceTable, rMuS.x, rMuS.y) * max(rMuS.y, 0.0), 0.0);
}
