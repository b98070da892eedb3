#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "atmosphere.glsl"
#include "view_constants.glsl"

// The light the atmosphere adds to a view: the sky's inscattered light and the sun's disc seen
// through the air where nothing is drawn, and a haze of the same light over the scene's surfaces
// in proportion to the air between them and the camera.
layout(binding = TEXTURE_UNIT(SKY_TRANSMITTANCE_SLOT)) uniform sampler2D transmittanceTable;
layout(binding = TEXTURE_UNIT(SKY_IRRADIANCE_SLOT)) uniform sampler2D irradianceTable;
layout(binding = TEXTURE_UNIT(SKY_INSCATTER_SLOT)) uniform sampler3D inscatterTable;
layout(binding = TEXTURE_UNIT(SKY_SUN_SLOT)) uniform sampler2D sunImage;
layout(binding = TEXTURE_UNIT(SKY_DEPTH_SLOT)) uniform sampler2D sceneDepth;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = VARYING_VIEWRAY) in vec3 viewRay;
layout(location = 0) out vec4 colour;

// Inscattered sunlight towards the observer at radius r along a ray of cosine mu, with the sun
// at cosine muS to the zenith and nu to the ray. The table holds Rayleigh without its phase
// function and the red channel of Mie in alpha; Mie's other channels follow from the ratio of
// the scattering coefficients.
vec3 inscatteredLight(float r, float mu, float muS, float nu) {
    const vec4 stored = max(sampleTable4D(inscatterTable, r, mu, muS, nu), vec4(0.0));
    const vec3 mie = stored.rgb * stored.a / max(stored.r, 1.0e-4) *
                     (atmosphere.rayleighScattering.r / atmosphere.rayleighScattering) *
                     (atmosphere.mieScattering / atmosphere.mieScattering.r);
    // Fade the Mie term where the sun is below the horizon: the table's precision ends there.
    const float sunAbove = smoothstep(0.0, 0.02, muS);
    return (stored.rgb * rayleighPhase(nu) + mie * miePhase(nu) * sunAbove) * atmosphere.sunIntensity;
}

void main() {
    const ivec2 pixel = ivec2(gl_FragCoord.xy);
    const float depth = texelFetch(sceneDepth, pixel, 0).r;
    const vec3 worldRay = normalize((view.inverseView * vec4(viewRay, 0.0)).xyz);
    const vec3 v = normalize((atmosphere.observerRotation * vec4(worldRay, 0.0)).xyz);
    const vec3 cameraOffset =
        (atmosphere.observerRotation * vec4(view.cameraPosition, 0.0)).xyz * atmosphere.kilometresPerUnit;
    const vec3 x = atmosphere.observerPosition + cameraOffset;
    const float r = max(length(x), atmosphere.groundRadius + 0.01);
    const vec3 toSun = -normalize(atmosphere.sunDirection.xyz);
    const float mu = dot(x, v) / r;
    const float muS = dot(x, toSun) / r;
    const float nu = dot(v, toSun);
    const vec3 sky = inscatteredLight(r, mu, muS, nu);

    const float distance = length(viewPositionFromDepth(viewRay, depth));
    if (depth < 1.0 && distance < atmosphere.skyDistance) {
        // The share of the sky's light that the air in front of the surface adds.
        const float kilometres = distance * atmosphere.kilometresPerUnit;
        const vec3 extinction = atmosphere.rayleighScattering * rayleighDensity(r) +
                                atmosphere.mieExtinction * mieDensity(r);
        colour = vec4(sky * (1.0 - exp(-extinction * kilometres)), 0.0);
        return;
    }
    const vec3 sun = texelFetch(sunImage, pixel, 0).rgb * transmittanceUnlessShadowed(transmittanceTable, r, mu);
    colour = vec4(sky + sun, 0.0);
}
