#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// The sun's disc for its billboard: full brightness inside, darkening towards the limb, and a
// soft edge over the outer texels so that the disc does not flicker as it moves.
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 colour;

const float discRadius = 0.45;
const float edgeWidth = 0.05;

void main() {
    const float radius = length(texCoord * 2.0 - 1.0);
    const float inside = 1.0 - smoothstep(discRadius - edgeWidth, discRadius, radius);
    const float cosine = sqrt(max(1.0 - (radius / discRadius) * (radius / discRadius), 0.0));
    const float limb = 0.4 + 0.6 * cosine;
    colour = vec4(vec3(inside * limb), inside);
}
