#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "atmosphere.glsl"
#include "atmosphere_layer.glsl"

// The light scattered towards the observer at each point by the previous order: the radiance
// arriving from every direction of the sphere (the previous order's inscattering, and the ground's
// reflection of its irradiance below the horizon) times the phase functions and the particle
// densities at the point.
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D transmittanceTable;
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT + 1)) uniform sampler2D deltaIrradiance;
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT + 2)) uniform sampler3D deltaRayleigh;
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT + 3)) uniform sampler3D deltaMie;
layout(location = 0) out vec4 scattered;

// Radiance of the previous order arriving from a direction of the table row `row` at cosine nuSun
// to the sun.
vec3 previousOrder(TableRow row, float nuSun, bool firstOrder) {
    if (firstOrder)
        return sampleTableRow(deltaRayleigh, row, nuSun).rgb * rayleighPhase(nuSun) +
               sampleTableRow(deltaMie, row, nuSun).rgb * miePhase(nuSun);
    return sampleTableRow(deltaRayleigh, row, nuSun).rgb;
}

const int maximumSphericalSamples = 64;

vec3 scatteredAt(float r, float mu, float muS, float nu, bool firstOrder) {
    const float ground = atmosphere.groundRadius;
    r = clamp(r, ground, atmosphere.atmosphereRadius);
    mu = clamp(mu, -1.0, 1.0);
    muS = clamp(muS, -1.0, 1.0);
    const float spread = sqrt(1.0 - mu * mu) * sqrt(1.0 - muS * muS);
    nu = clamp(nu, muS * mu - spread, muS * mu + spread);
    const float groundCosine = horizonCosine(r);
    // The view direction v and the sun direction s in a frame whose z is the zenith.
    const vec3 v = vec3(sqrt(1.0 - mu * mu), 0.0, mu);
    const float sx = v.x == 0.0 ? 0.0 : (nu - muS * mu) / v.x;
    const vec3 s = vec3(sx, sqrt(max(0.0, 1.0 - sx * sx - muS * muS)), muS);
    const float densityRayleigh = rayleighDensity(r), densityMie = mieDensity(r);

    const int samples = atmosphere.inscatterSphericalSamples;
    const float dTheta = PI / float(samples);
    const float dPhi = PI / float(samples);
    // The azimuths are the same for every polar angle.
    vec2 azimuth[2 * maximumSphericalSamples];
    for (int iPhi = 0; iPhi < 2 * samples; ++iPhi) {
        const float phi = (float(iPhi) + 0.5) * dPhi;
        azimuth[iPhi] = vec2(cos(phi), sin(phi));
    }
    vec3 sum = vec3(0.0);
    for (int iTheta = 0; iTheta < samples; ++iTheta) {
        const float theta = (float(iTheta) + 0.5) * dTheta;
        const float cosTheta = cos(theta), sinTheta = sin(theta);
        // Below the horizon the ground reflects its irradiance, seen through the air between.
        float groundReflectance = 0.0;
        float groundDistance = 0.0;
        vec3 groundTransmittance = vec3(0.0);
        if (cosTheta < groundCosine) {
            groundReflectance = atmosphere.groundReflectance / PI;
            groundDistance =
                -r * cosTheta - sqrt(max(r * r * (cosTheta * cosTheta - 1.0) + ground * ground, 0.0));
            groundTransmittance = transmittanceAlong(
                transmittanceTable, ground, -(r * cosTheta + groundDistance) / ground, groundDistance);
        }
        const float dOmega = dTheta * dPhi * sinTheta;
        // Every direction at this polar angle reads the same row of the table.
        const TableRow row = tableRow(r, cosTheta, muS);
        for (int iPhi = 0; iPhi < 2 * samples; ++iPhi) {
            const vec3 w = vec3(azimuth[iPhi] * sinTheta, cosTheta);
            const float nuSun = dot(s, w);
            const float nuView = dot(v, w);
            vec3 incoming = previousOrder(row, nuSun, firstOrder);
            if (groundReflectance > 0.0) {
                const vec3 groundNormal = (vec3(0.0, 0.0, r) + groundDistance * w) / ground;
                incoming += groundReflectance * groundTransmittance *
                            irradianceAt(deltaIrradiance, ground, dot(groundNormal, s));
            }
            sum += incoming *
                   (atmosphere.rayleighScattering * densityRayleigh * rayleighPhase(nuView) +
                    atmosphere.mieScattering * densityMie * miePhase(nuView)) *
                   dOmega;
        }
    }
    return sum;
}

void main() {
    const float r = layerConstants.layerRadius;
    const vec3 cosines = tableCosines(gl_FragCoord.xy, r, layerConstants.layerDistances);
    // Two copies of the integral, each with its order's reads only: the software rasterizer runs
    // both sides of a branch inside the loops.
    if (layerConstants.firstOrder == 1.0)
        scattered = vec4(scatteredAt(r, cosines.x, cosines.y, cosines.z, true), 0.0);
    else
        scattered = vec4(scatteredAt(r, cosines.x, cosines.y, cosines.z, false), 0.0);
}
