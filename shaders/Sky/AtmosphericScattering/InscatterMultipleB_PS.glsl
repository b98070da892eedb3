#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "atmosphere.glsl"
#include "atmosphere_layer.glsl"

// One order of multiple scattering seen by the observer: the scattered light of each point along
// the ray, attenuated on its way, integrated with the trapezoid rule.
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler2D transmittanceTable;
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT + 1)) uniform sampler3D deltaScattered;
layout(location = 0) out vec4 inscatter;

vec3 integrand(float r, float mu, float muS, float nu, float t, vec3 start) {
    const float ri = sqrt(r * r + t * t + 2.0 * r * mu * t);
    const float mui = (r * mu + t) / ri;
    const float muSi = (nu * t + muS * r) / ri;
    return sampleTable4D(deltaScattered, ri, mui, muSi, nu).rgb *
           transmittanceAlong(transmittanceTable, r, mu, t, start);
}

void main() {
    const float r = layerConstants.layerRadius;
    const vec3 cosines = tableCosines(gl_FragCoord.xy, r, layerConstants.layerDistances);
    const float mu = cosines.x, muS = cosines.y, nu = cosines.z;
    const int samples = atmosphere.inscatterSamples;
    const float dx = distanceToLimit(r, mu) / float(samples);
    const vec3 start = rayStartTransmittance(transmittanceTable, r, mu);
    vec3 previous = integrand(r, mu, muS, nu, 0.0, start);
    vec3 sum = vec3(0.0);
    for (int i = 1; i <= samples; ++i) {
        const vec3 next = integrand(r, mu, muS, nu, float(i) * dx, start);
        sum += (previous + next) * 0.5 * dx;
        previous = next;
    }
    inscatter = vec4(sum, 0.0);
}
