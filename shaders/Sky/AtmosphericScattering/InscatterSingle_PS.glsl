#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "atmosphere.glsl"
#include "atmosphere_layer.glsl"

// Single scattering of sunlight towards the observer, Rayleigh and Mie apart and without their
// phase functions, for one altitude layer.
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D transmittanceTable;
layout(location = 0) out vec4 rayleigh;
layout(location = 1) out vec4 mie;

// Sunlight reaching the point at distance t along the ray, attenuated on its way to the observer.
void integrand(float r, float mu, float muS, float nu, float t, vec3 start, out vec3 ray,
               out vec3 mieTerm) {
    ray = vec3(0.0);
    mieTerm = vec3(0.0);
    float ri = sqrt(r * r + t * t + 2.0 * r * mu * t);
    const float muSi = (nu * t + muS * r) / ri;
    ri = max(atmosphere.groundRadius, ri);
    if (muSi >= horizonCosine(ri)) {
        const vec3 toPoint = transmittanceAlong(transmittanceTable, r, mu, t, start) *
                             transmittanceAt(transmittanceTable, ri, muSi);
        ray = rayleighDensity(ri) * toPoint;
        mieTerm = mieDensity(ri) * toPoint;
    }
}

void main() {
    const float r = layerConstants.layerRadius;
    const vec3 cosines = tableCosines(gl_FragCoord.xy, r, layerConstants.layerDistances);
    const float mu = cosines.x, muS = cosines.y, nu = cosines.z;
    const int samples = atmosphere.inscatterSamples;
    const float dx = distanceToLimit(r, mu) / float(samples);
    vec3 rayPrevious, miePrevious;
    const vec3 start = rayStartTransmittance(transmittanceTable, r, mu);
    integrand(r, mu, muS, nu, 0.0, start, rayPrevious, miePrevious);
    vec3 raySum = vec3(0.0), mieSum = vec3(0.0);
    for (int i = 1; i <= samples; ++i) {
        vec3 rayNext, mieNext;
        integrand(r, mu, muS, nu, float(i) * dx, start, rayNext, mieNext);
        raySum += (rayPrevious + rayNext) * 0.5 * dx;
        mieSum += (miePrevious + mieNext) * 0.5 * dx;
        rayPrevious = rayNext;
        miePrevious = mieNext;
    }
    rayleigh = vec4(raySum * atmosphere.rayleighScattering, 0.0);
    mie = vec4(mieSum * atmosphere.mieScattering, 0.0);
}
