#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "atmosphere.glsl"

// Transmittance from (r, mu) to the top of the atmosphere: the optical depths of the Rayleigh and
// Mie particles along the ray, integrated with the trapezoid rule.
layout(location = 0) out vec4 transmittance;

float opticalDepth(float scaleHeight, float r, float mu) {
    if (mu < horizonCosine(r))
        return 1.0e9; // the ray hits the ground
    const int samples = atmosphere.transmittanceSamples;
    const float dx = distanceToLimit(r, mu) / float(samples);
    float previous = exp(-(r - atmosphere.groundRadius) / scaleHeight);
    float sum = 0.0;
    for (int i = 1; i <= samples; ++i) {
        const float x = float(i) * dx;
        const float ri = sqrt(r * r + x * x + 2.0 * x * r * mu);
        const float density = exp(-(ri - atmosphere.groundRadius) / scaleHeight);
        sum += (previous + density) * 0.5 * dx;
        previous = density;
    }
    return sum;
}

void main() {
    const vec2 rMu = transmittanceRadiusCosine(gl_FragCoord.xy / vec2(atmosphere.transmittanceSize));
    const vec3 depth =
        atmosphere.rayleighScattering * opticalDepth(atmosphere.rayleighScaleHeight, rMu.x, rMu.y) +
        atmosphere.mieExtinction * opticalDepth(atmosphere.mieScaleHeight, rMu.x, rMu.y);
    transmittance = vec4(exp(-depth), 0.0);
}
