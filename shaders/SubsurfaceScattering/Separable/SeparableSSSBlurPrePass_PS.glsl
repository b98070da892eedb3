#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// Keeps the pixels whose material carries the subsurface mark (G-buffer target 0 alpha, 1 for
// marked materials, 0 elsewhere and where nothing was drawn); the stencil state writes the mask.
layout(binding = TEXTURE_UNIT(GBUFFER_SLOT_NORMAL)) uniform sampler2D gNormalFlag;

void main() {
    if (texelFetch(gNormalFlag, ivec2(gl_FragCoord.xy), 0).a < 0.5)
        discard;
}
