#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "atmosphere.glsl"
#include "atmosphere_layer.glsl"

// Ground irradiance from the sky's light of the previous order: its radiance over the upper
// hemisphere weighted by the cosine to the zenith.
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT)) uniform sampler3D deltaRayleigh;
layout(binding = TEXTURE_UNIT(FIRST_INPUT_SLOT + 1)) uniform sampler3D deltaMie;
layout(location = 0) out vec4 irradiance;

void main() {
    const vec2 rMuS = irradianceRadiusCosine(gl_FragCoord.xy);
    const float r = rMuS.x, muS = rMuS.y;
    const vec3 s = vec3(sqrt(max(1.0 - muS * muS, 0.0)), 0.0, muS);
    const int samples = atmosphere.irradianceSamples;
    const float dPhi = PI / float(samples);
    const float dTheta = PI / float(samples);
    vec3 sum = vec3(0.0);
    for (int iPhi = 0; iPhi < 2 * samples; ++iPhi) {
        const float phi = (float(iPhi) + 0.5) * dPhi;
        for (int iTheta = 0; iTheta < samples / 2; ++iTheta) {
            const float theta = (float(iTheta) + 0.5) * dTheta;
            const float dOmega = dTheta * dPhi * sin(theta);
            const vec3 w = vec3(cos(phi) * sin(theta), sin(phi) * sin(theta), cos(theta));
            const float nu = dot(s, w);
            vec3 radiance;
            if (layerConstants.firstOrder == 1.0)
                radiance = sampleTable4D(deltaRayleigh, r, w.z, muS, nu).rgb * rayleighPhase(nu) +
                           sampleTable4D(deltaMie, r, w.z, muS, nu).rgb * miePhase(nu);
            else
                radiance = sampleTable4D(deltaRayleigh, r, w.z, muS, nu).rgb;
            sum += radiance * w.z * dOmega;
        }
    }
    irradiance = vec4(sum, 0.0);
}
