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

// The nu cells of the inscattering table (its resNu). The integral over the azimuth at one polar
// angle reads one row of the table, whose values at these cells it blends by nu: it gathers the
// blend weights of every azimuth per cell first and reads each cell once.
const int nuCells = 8;

vec3 cellValue(sampler3D table, TableRow row, int k) {
    return texture(table, vec3((float(k) + row.uMuS) / float(nuCells), row.uMu, row.uR)).rgb;
}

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
    const vec3 rayleighAtPoint = atmosphere.rayleighScattering * rayleighDensity(r);
    const vec3 mieAtPoint = atmosphere.mieScattering * mieDensity(r);

    const int samples = atmosphere.inscatterSphericalSamples;
    const float dTheta = PI / float(samples);
    const float dPhi = PI / float(samples);
    // The azimuth's cosine and sine advance by a rotation of dPhi per step.
    const vec2 firstAzimuth = vec2(cos(0.5 * dPhi), sin(0.5 * dPhi));
    const mat2 azimuthStep = mat2(cos(dPhi), sin(dPhi), -sin(dPhi), cos(dPhi));
    vec3 sum = vec3(0.0);
    for (int iTheta = 0; iTheta < samples; ++iTheta) {
        const float theta = (float(iTheta) + 0.5) * dTheta;
        const float cosTheta = cos(theta), sinTheta = sin(theta);
        // Below the horizon the ground reflects its irradiance, seen through the air between.
        const bool seesGround = cosTheta < groundCosine;
        float groundDistance = 0.0;
        vec3 groundLight = vec3(0.0);
        if (seesGround) {
            groundDistance =
                -r * cosTheta - sqrt(max(r * r * (cosTheta * cosTheta - 1.0) + ground * ground, 0.0));
            groundLight = atmosphere.groundReflectance / PI *
                          transmittanceAlong(transmittanceTable, ground,
                                             -(r * cosTheta + groundDistance) / ground, groundDistance);
        }
        const float dOmega = dTheta * dPhi * sinTheta;
        vec3 rayleighWeight[nuCells];
        vec3 mieWeight[nuCells];
        for (int k = 0; k < nuCells; ++k)
            rayleighWeight[k] = mieWeight[k] = vec3(0.0);
        // The azimuths come in mirror pairs (phi and 2 pi - phi) that share their angle to the
        // view direction, which lies in the xz plane: one step serves both.
        vec2 azimuth = firstAzimuth;
        for (int iPhi = 0; iPhi < samples; ++iPhi, azimuth = azimuthStep * azimuth) {
            const float nuView = dot(v.xz, vec2(azimuth.x * sinTheta, cosTheta));
            // What light arriving from either direction adds towards the observer.
            const vec3 toObserver =
                (rayleighAtPoint * rayleighPhase(nuView) + mieAtPoint * miePhase(nuView)) * dOmega;
            for (int mirror = 0; mirror < 2; ++mirror) {
                const vec3 w = vec3(azimuth.x * sinTheta,
                                    (mirror == 0 ? azimuth.y : -azimuth.y) * sinTheta, cosTheta);
                const float nuSun = dot(s, w);
                if (seesGround) {
                    const vec3 groundNormal = (vec3(0.0, 0.0, r) + groundDistance * w) / ground;
                    sum += groundLight * irradianceAt(deltaIrradiance, ground, dot(groundNormal, s)) *
                           toObserver;
                }
                // The previous order's light from w blends the two cells around nuSun.
                const float cell = (nuSun + 1.0) * 0.5 * float(nuCells - 1);
                const vec3 rayleighShare =
                    firstOrder ? toObserver * rayleighPhase(nuSun) : toObserver;
                const vec3 mieShare = toObserver * miePhase(nuSun);
                for (int k = 0; k < nuCells; ++k) {
                    const float blend = max(1.0 - abs(cell - float(k)), 0.0);
                    rayleighWeight[k] += blend * rayleighShare;
                    if (firstOrder)
                        mieWeight[k] += blend * mieShare;
                }
            }
        }
        // Every direction at this polar angle reads the same row of the table.
        const TableRow row = tableRow(r, cosTheta, muS);
        for (int k = 0; k < nuCells; ++k) {
            sum += cellValue(deltaRayleigh, row, k) * rayleighWeight[k];
            if (firstOrder)
                sum += cellValue(deltaMie, row, k) * mieWeight[k];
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
