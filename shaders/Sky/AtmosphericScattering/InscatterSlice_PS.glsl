#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "atmosphere.glsl"
#include "sky_view.glsl"

// The slice of the inscattering table that one view reads: with the camera's altitude and the
// sun fixed, the table depends on the view ray alone, through mu and nu. Texel (c, j) holds the
// table at nu cell c and mu row j, filtered across altitude and sun cosine as a read of the full
// table is; a bilinear read of the slice at (tableNuCoordinate(nu), tableViewCoordinate(r, mu))
// is then the same as sampleTable4D, at a quarter of its texel reads.
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler3D inscatterTable;
layout(location = 0) out vec4 colour;

void main() {
    const vec2 texel = floor(gl_FragCoord.xy);
    const float u = (texel.x + tableSunCoordinate(observer.muS)) / float(atmosphere.resNu);
    const float v = (texel.y + 0.5) / float(atmosphere.resMu);
    colour = textureLod(inscatterTable, vec3(u, v, tableRadiusCoordinate(observer.r)), 0.0);
}
