#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "lens_flare.glsl"

// The lens features of the bright image. A lens images a bright spot a second time on the far
// side of the optical axis: the ghosts are copies of the bright image mirrored through the screen
// centre, spaced along the line through the centre by ghostDispersal of the way there, fading
// towards the screen's edge. The halo is a ring of radius haloWidth around the centre that lights
// up where bright light lies in its direction. Red, green and blue are read a little apart along
// that line, as a lens disperses colours.
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D bright;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = 0) out vec4 colour;

const vec2 centre = vec2(0.5);
// The distance from the centre to a corner, at which the features fade out.
const float cornerDistance = 0.70710678;

// 1 at the centre, falling to 0 at the corners.
float centreWeight(vec2 position, float sharpness) {
    return pow(max(1.0 - distance(position, centre) / cornerDistance, 0.0), sharpness);
}

// The bright image at `position` with its colours spread along `direction`. Ghosts that leave
// the screen are cut off by their weight; the clamped sampler keeps reads inside.
vec3 dispersed(vec2 position, vec2 direction) {
    const vec2 spread = direction * texelSize * chromaticDistortion;
    return vec3(textureLod(bright, position - spread, 0.0).r,
                textureLod(bright, position, 0.0).g,
                textureLod(bright, position + spread, 0.0).b);
}

bool onScreen(vec2 position) {
    return all(greaterThanEqual(position, vec2(0.0))) && all(lessThanEqual(position, vec2(1.0)));
}

void main() {
    const vec2 mirrored = vec2(1.0) - texCoord;
    const vec2 towardsCentre = (centre - mirrored) * ghostDispersal;
    const float distanceToCentre = length(towardsCentre);
    const vec2 direction = distanceToCentre > 0.0 ? towardsCentre / distanceToCentre : vec2(0.0);

    vec3 features = vec3(0.0);
    for (int i = 0; i < ghostCount; ++i) {
        const vec2 ghost = mirrored + towardsCentre * float(i);
        if (onScreen(ghost))
            features += dispersed(ghost, direction) * centreWeight(ghost, 4.0);
    }
    const vec2 halo = mirrored + direction * haloWidth;
    if (onScreen(halo))
        features += dispersed(halo, direction) * centreWeight(halo, 5.0);
    colour = vec4(finiteLight(features), 0.0);
}
