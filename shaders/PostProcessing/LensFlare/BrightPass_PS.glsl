#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "lens_flare.glsl"

// The light bright enough to flare, read from the linear HDR image at the reduced size:
// (colour + brightPassBias) * brightPassScale where that is positive. The bias is minus the
// threshold.
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D source;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 colour;

void main() {
    const vec3 image = textureLod(source, texCoord, 0.0).rgb;
    colour = vec4(finiteLight(max(image + brightPassBias, 0.0) * brightPassScale), 0.0);
}
