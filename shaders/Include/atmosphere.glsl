// The planet's atmosphere: its constants, the parameterisation of the three precomputed tables
// (transmittance, ground irradiance, and the 4D inscattering table packed into a 3D texture) and
// the functions the precomputation and the sky share. Distances are in kilometres; the planet's
// centre is the origin and the observer stands at observerPosition.
#ifndef VANTOR_ATMOSPHERE_GLSL
#define VANTOR_ATMOSPHERE_GLSL

#include "binding_model.glsl"

layout(std140, binding = CONSTANT_BUFFER(ATMOSPHERE_CONSTANTS_SLOT)) uniform AtmosphereConstants {
    vec3 rayleighScattering;
    float rayleighScaleHeight;
    vec3 mieScattering;
    float mieScaleHeight;
    vec3 mieExtinction;
    float mieAsymmetry;
    float groundRadius;
    float atmosphereRadius;
    float limitRadius;
    float groundReflectance;
    ivec2 transmittanceSize;
    ivec2 irradianceSize;
    int resR;
    int resMu;
    int resMuS;
    int resNu;
    int transmittanceSamples;
    int inscatterSamples;
    int inscatterSphericalSamples;
    int irradianceSamples;
    vec3 observerPosition;
    // Kilometres per world unit.
    float kilometresPerUnit;
    // Scene depths beyond this distance (world units) count as sky.
    float skyDistance;
    // The sun's irradiance that the tables are scaled by.
    float sunIntensity;
    vec2 spareScalars;
    layout(row_major) mat4 observerRotation;
    // The sky's light: colour times intensity and intensity; a spare row; the direction
    // sunlight travels, in the planet's frame; two flags.
    vec4 sunRadiance;
    vec4 skySpare;
    vec4 sunDirection;
    vec2 skyZero;
    ivec2 skyFlags;
}
atmosphere;

const float PI = 3.14159265358979;

float rayleighDensity(float r) { return exp(-(r - atmosphere.groundRadius) / atmosphere.rayleighScaleHeight); }
float mieDensity(float r) { return exp(-(r - atmosphere.groundRadius) / atmosphere.mieScaleHeight); }

// Distance from radius r along a ray of cosine mu (to the zenith) to the top of the atmosphere's
// limit sphere, or to the ground when the ray hits it first.
float distanceToLimit(float r, float mu) {
    const float limit = atmosphere.limitRadius;
    const float ground = atmosphere.groundRadius;
    float distance = -r * mu + sqrt(max(r * r * (mu * mu - 1.0) + limit * limit, 0.0));
    const float groundDiscriminant = r * r * (mu * mu - 1.0) + ground * ground;
    if (groundDiscriminant >= 0.0) {
        const float toGround = -r * mu - sqrt(groundDiscriminant);
        if (toGround >= 0.0)
            distance = min(distance, toGround);
    }
    return distance;
}

// The cosine below which a ray from radius r hits the ground.
float horizonCosine(float r) {
    const float ratio = atmosphere.groundRadius / r;
    return -sqrt(max(1.0 - ratio * ratio, 0.0));
}

// Phase functions: Rayleigh, and Cornette-Shanks for Mie.
float rayleighPhase(float nu) { return 3.0 / (16.0 * PI) * (1.0 + nu * nu); }

float miePhase(float nu) {
    const float g = atmosphere.mieAsymmetry;
    const float x = 1.0 + g * g - 2.0 * g * nu;
    return 1.5 / (4.0 * PI) * (1.0 - g * g) / (x * sqrt(x)) * (1.0 + nu * nu) / (2.0 + g * g);
}

// --- Transmittance table: u grows with mu (denser near the horizon), v with sqrt(altitude).

vec2 transmittanceUv(float r, float mu) {
    const float height = atmosphere.atmosphereRadius - atmosphere.groundRadius;
    const float v = sqrt(max(r - atmosphere.groundRadius, 0.0) / height);
    const float u = atan((mu + 0.15) / 1.15 * tan(1.5)) / 1.5;
    return vec2(u, v);
}

// The (r, mu) of a transmittance texel whose centre has texture coordinates uv.
vec2 transmittanceRadiusCosine(vec2 uv) {
    const float height = atmosphere.atmosphereRadius - atmosphere.groundRadius;
    const float r = atmosphere.groundRadius + uv.y * uv.y * height;
    const float mu = -0.15 + tan(1.5 * uv.x) / tan(1.5) * 1.15;
    return vec2(r, mu);
}

// --- Ground irradiance table: u linear in muS over [-0.2, 1], v linear in altitude.

vec2 irradianceUv(float r, float muS) {
    const vec2 size = vec2(atmosphere.irradianceSize);
    const float u = (muS + 0.2) / 1.2;
    const float v = (r - atmosphere.groundRadius) / (atmosphere.atmosphereRadius - atmosphere.groundRadius);
    return (vec2(u, v) * (size - 1.0) + 0.5) / size;
}

// The (r, muS) of the irradiance texel at pixel position fragCoord.
vec2 irradianceRadiusCosine(vec2 fragCoord) {
    const vec2 t = (fragCoord - 0.5) / (vec2(atmosphere.irradianceSize) - 1.0);
    return vec2(atmosphere.groundRadius + t.y * (atmosphere.atmosphereRadius - atmosphere.groundRadius),
                -0.2 + t.x * 1.2);
}

// --- 4D inscattering table (r, mu, muS, nu) in a 3D texture: x packs resNu cells of resMuS,
// y holds mu (rays that hit the ground in the lower half), z the altitude layer.

// Where (r, mu, muS) fall in the table; only nu is left to choose the two cells to blend. The
// integrals that sweep nu at fixed (r, mu, muS) work this out once.
struct TableRow {
    float uMu;
    float uMuS;
    float uR;
};

// The distance from radius r to the horizon: sqrt(r^2 - ground^2).
float horizonDistance(float r) {
    const float ground = atmosphere.groundRadius;
    return sqrt(max(r * r - ground * ground, 0.0));
}

// The table's altitude coordinate: the horizon distance over its value at the top.
float tableRadiusCoordinate(float r) {
    const float resRf = float(atmosphere.resR);
    return 0.5 / resRf + horizonDistance(r) / horizonDistance(atmosphere.atmosphereRadius) *
                             (1.0 - 1.0 / resRf);
}

// The table's view coordinate: rays that hit the ground use the lower half of the mu axis, the
// others the upper half.
float tableViewCoordinate(float r, float mu) {
    const float ground = atmosphere.groundRadius;
    const float resMuf = float(atmosphere.resMu);
    const float H = horizonDistance(atmosphere.atmosphereRadius);
    const float rho = horizonDistance(r);
    const float rmu = r * mu;
    const float delta = rmu * rmu - r * r + ground * ground;
    const vec4 cst = rmu < 0.0 && delta > 0.0 ? vec4(1.0, 0.0, 0.0, 0.5 - 0.5 / resMuf)
                                              : vec4(-1.0, H * H, H, 0.5 + 0.5 / resMuf);
    return cst.w + (rmu * cst.x + sqrt(max(delta + cst.y, 0.0))) / (rho + cst.z) * (0.5 - 1.0 / resMuf);
}

// The sun's coordinate within a nu cell.
float tableSunCoordinate(float muS) {
    const float resMuSf = float(atmosphere.resMuS);
    return 0.5 / resMuSf +
           (atan(max(muS, -0.1975) * tan(1.26 * 1.1)) / 1.1 + 0.74) * 0.5 * (1.0 - 1.0 / resMuSf);
}

TableRow tableRow(float r, float mu, float muS) {
    TableRow row;
    row.uR = tableRadiusCoordinate(r);
    row.uMu = tableViewCoordinate(r, mu);
    row.uMuS = tableSunCoordinate(muS);
    return row;
}

// Where nu falls among the resNu cells, which hold nu = -1 ... 1: the cell index plus the share
// of the next cell.
float tableNuCell(float nu) { return (nu + 1.0) * 0.5 * (float(atmosphere.resNu) - 1.0); }

// The nu axis as a texture coordinate over cells of one texel each: a bilinear read there blends
// the two cells around nu as sampleTableRow does.
float tableNuCoordinate(float nu) { return (tableNuCell(nu) + 0.5) / float(atmosphere.resNu); }

vec4 sampleTableRow(sampler3D table, TableRow row, float nu) {
    const float resNuf = float(atmosphere.resNu);
    float cell = tableNuCell(nu);
    const float firstCell = floor(cell);
    cell -= firstCell;
    return texture(table, vec3((firstCell + row.uMuS) / resNuf, row.uMu, row.uR)) * (1.0 - cell) +
           texture(table, vec3((firstCell + row.uMuS + 1.0) / resNuf, row.uMu, row.uR)) * cell;
}

vec4 sampleTable4D(sampler3D table, float r, float mu, float muS, float nu) {
    return sampleTableRow(table, tableRow(r, mu, muS), nu);
}

// The (mu, muS, nu) of the inscattering texel at pixel position fragCoord of the layer at radius
// r, whose layerDistances are (top - r, rho + H, r - ground, rho).
vec3 tableCosines(vec2 fragCoord, float r, vec4 layerDistances) {
    const float ground = atmosphere.groundRadius;
    const float top = atmosphere.atmosphereRadius;
    const float halfMu = float(atmosphere.resMu) * 0.5;
    const float resMuSf = float(atmosphere.resMuS);
    const float x = fragCoord.x - 0.5;
    const float y = fragCoord.y - 0.5;
    float mu;
    if (y < halfMu) {
        float d = 1.0 - y / (halfMu - 1.0);
        d = min(max(layerDistances.z, d * layerDistances.w), layerDistances.w * 0.999);
        mu = (ground * ground - r * r - d * d) / (2.0 * r * d);
        mu = min(mu, horizonCosine(r) - 0.001);
    } else {
        float d = (y - halfMu) / (halfMu - 1.0);
        d = min(max(layerDistances.x, d * layerDistances.y), layerDistances.y * 0.999);
        mu = (top * top - r * r - d * d) / (2.0 * r * d);
    }
    float muS = mod(x, resMuSf) / (resMuSf - 1.0);
    muS = tan((2.0 * muS - 1.0 + 0.26) * 1.1) / tan(1.26 * 1.1);
    const float nu = -1.0 + floor(x / resMuSf) / (float(atmosphere.resNu) - 1.0) * 2.0;
    return vec3(mu, muS, nu);
}

// --- Table reads shared by the passes.

vec3 transmittanceAt(sampler2D table, float r, float mu) {
    return textureLod(table, transmittanceUv(r, mu), 0.0).rgb;
}

// Transmittance from radius r along a ray of cosine mu to the top of the atmosphere, zero when
// the ground is in the way (a point in the planet's shadow).
vec3 transmittanceUnlessShadowed(sampler2D table, float r, float mu) {
    return mu < horizonCosine(r) ? vec3(0.0) : transmittanceAt(table, r, mu);
}

// The transmittance from the start of a ray that transmittanceAlong divides by (upward rays) or
// into (downward rays): a ray's integral reads it once.
vec3 rayStartTransmittance(sampler2D table, float r, float mu) {
    return transmittanceAt(table, r, mu > 0.0 ? mu : -mu);
}

// Transmittance over the first d kilometres of a ray from radius r with cosine mu, whose
// rayStartTransmittance is `start`.
vec3 transmittanceAlong(sampler2D table, float r, float mu, float d, vec3 start) {
    const float r1 = sqrt(max(r * r + d * d + 2.0 * r * mu * d, 0.0));
    const float mu1 = (r * mu + d) / max(r1, 1.0e-6);
    if (mu > 0.0)
        return min(start / max(transmittanceAt(table, r1, mu1), vec3(1.0e-30)), vec3(1.0));
    return min(transmittanceAt(table, r1, -mu1) / max(start, vec3(1.0e-30)), vec3(1.0));
}

vec3 transmittanceAlong(sampler2D table, float r, float mu, float d) {
    return transmittanceAlong(table, r, mu, d, rayStartTransmittance(table, r, mu));
}

vec3 irradianceAt(sampler2D table, float r, float muS) {
    return textureLod(table, irradianceUv(r, muS), 0.0).rgb;
}

#endif
