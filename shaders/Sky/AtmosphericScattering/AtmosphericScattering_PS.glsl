#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "atmosphere.glsl"
#include "sky_view.glsl"
#include "view_constants.glsl"

// The light the atmosphere adds to a view: the sky's inscattered light where nothing is drawn,
// and a haze of the same light over the scene's surfaces in proportion to the air between them
// and the camera.
layout(binding = TEXTURE_UNIT(SKY_IRRADIANCE_SLOT)) uniform sampler2D irradianceTable;
layout(binding = TEXTURE_UNIT(SKY_INSCATTER_SLICE_SLOT)) uniform sampler2D inscatterSlice;
layout(binding = TEXTURE_UNIT(SKY_DEPTH_SLOT)) uniform sampler2D sceneDepth;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = VARYING_VIEWRAY) in vec3 viewRay;
layout(location = 0) out vec4 colour;

// Inscattered sunlight towards the observer at radius r along a ray of cosine mu, with the sun
// at cosine nu to the ray, read from this view's slice of the table. The table holds Rayleigh
// without its phase function and the red channel of Mie in alpha; Mie's other channels follow
// from the ratio of the scattering coefficients.
vec3 inscatteredLight(float r, float mu, float nu) {
    const vec2 uv = vec2(tableNuCoordinate(nu), tableViewCoordinate(r, mu));
    const vec4 stored = max(textureLod(inscatterSlice, uv, 0.0), vec4(0.0));
    const vec3 mie = stored.rgb * stored.a / max(stored.r, 1.0e-4) * observer.mieColourRatio;
    // The Mie term fades where the sun is below the horizon: the table's precision ends there.
    return (stored.rgb * rayleighPhase(nu) + mie * miePhase(nu) * observer.sunAbove) *
           atmosphere.sunIntensity;
}

void main() {
    const ivec2 pixel = ivec2(gl_FragCoord.xy);
    const float depth = texelFetch(sceneDepth, pixel, 0).r;
    const vec3 v = normalize(mat3(observer.viewToPlanet) * viewRay);
    const float r = observer.r;
    const float mu = dot(observer.position, v) / r;
    const float nu = dot(v, observer.toSun);
    const vec3 sky = inscatteredLight(r, mu, nu);

    const float distance = length(viewPositionFromDepth(viewRay, depth));
    if (depth < 1.0 && distance < atmosphere.skyDistance) {
        // The share of the sky's light that the air in front of the surface adds.
        const float kilometres = distance * atmosphere.kilometresPerUnit;
        colour = vec4(sky * (1.0 - exp(-observer.extinction * kilometres)), 0.0);
        return;
    }
    // The sun's disc is added by a pass of its own, on its own pixels.
    colour = vec4(sky, 0.0);
}
