#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "atmosphere_layer.glsl"

// The irradiance of the last order scaled by copyFactor: written over the kept table or, with
// additive blending, added onto it.
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D deltaIrradiance;
layout(location = 0) out vec4 irradiance;

void main() {
    irradiance = layerConstants.copyFactor * texelFetch(deltaIrradiance, ivec2(gl_FragCoord.xy), 0);
}
