// Physically based direct lighting: Lambert diffuse and GGX specular with the height-correlated
// Smith visibility and Schlick's Fresnel. Lights arrive in view space as four float4 groups:
// colour (rgb = colour times intensity); position, range; direction (the way the light
// travels), outer cone angle; inner cone angle, falloff, type and shadow mode (integer bits).
#ifndef VANTOR_LIGHTING_GLSL
#define VANTOR_LIGHTING_GLSL

#define LIGHT_DIRECTIONAL 1
#define LIGHT_POINT 2
#define LIGHT_SPOT 3

const float PI = 3.14159265358979;
// The ambient light every surface receives, as a fraction of its albedo.
const vec3 AMBIENT_LIGHT = vec3(0.1);

struct LightRecord {
    vec4 colour;
    vec4 positionRange;
    vec4 directionOuter;
    vec4 innerFalloffTypeShadow;
};

struct Surface {
    vec3 position; // view space
    vec3 normal;   // view space, unit
    vec3 albedo;
    vec3 specular;
    float roughness;
};

int lightType(LightRecord light) { return floatBitsToInt(light.innerFalloffTypeShadow.z); }

float distributionGGX(float nDotH, float alpha) {
    float a2 = alpha * alpha;
    float d = nDotH * nDotH * (a2 - 1.0) + 1.0;
    return a2 / (PI * d * d);
}

float visibilitySmithGGX(float nDotV, float nDotL, float alpha) {
    float a2 = alpha * alpha;
    float v = nDotL * sqrt(nDotV * nDotV * (1.0 - a2) + a2);
    float l = nDotV * sqrt(nDotL * nDotL * (1.0 - a2) + a2);
    return 0.5 / max(v + l, 1e-5);
}

vec3 fresnelSchlick(vec3 f0, float vDotH) {
    float x = 1.0 - vDotH;
    float x2 = x * x;
    return f0 + (1.0 - f0) * (x2 * x2 * x);
}

// Falls smoothly from 1 near the light to 0 at its range, times the inverse square.
float distanceAttenuation(float distance, float range) {
    float ratio = distance / max(range, 1e-4);
    float window = clamp(1.0 - ratio * ratio * ratio * ratio, 0.0, 1.0);
    return window * window / max(distance * distance, 0.01);
}

// Angles are full cone angles: 1 inside the inner cone, 0 outside the outer, shaped by falloff.
float coneAttenuation(vec3 lightDirection, vec3 toSurface, float outerAngle, float innerAngle,
                      float falloff) {
    float cosOuter = cos(outerAngle * 0.5);
    float cosInner = cos(innerAngle * 0.5);
    float t = clamp((dot(normalize(lightDirection), toSurface) - cosOuter) /
                        max(cosInner - cosOuter, 1e-4),
                    0.0, 1.0);
    return pow(t, max(falloff, 1e-4));
}

// The light reaching the surface (before the cosine) and the direction toward the light.
vec3 incidentLight(LightRecord light, int type, vec3 position, out vec3 toLight) {
    if (type == LIGHT_DIRECTIONAL) {
        toLight = -normalize(light.directionOuter.xyz);
        return light.colour.rgb;
    }
    vec3 offset = light.positionRange.xyz - position;
    float distance = length(offset);
    toLight = offset / max(distance, 1e-5);
    float attenuation = distanceAttenuation(distance, light.positionRange.w);
    if (type == LIGHT_SPOT)
        attenuation *= coneAttenuation(light.directionOuter.xyz, -toLight, light.directionOuter.w,
                                       light.innerFalloffTypeShadow.x,
                                       light.innerFalloffTypeShadow.y);
    return light.colour.rgb * attenuation;
}

// A light of any kind, as a light list holds it: the kinds differ only in their values, so a
// list of mixed kinds needs no branch (a software rasterizer runs both sides of one for every
// pixel). A directional light's position is its direction reversed and its `positional` 0; the
// cone of a directional or point light lets everything through, and a list without spot lights
// leaves the cone out.
struct ListedLight {
    vec4 colour;
    vec4 positionInverseRangeSquared;
    vec4 spotDirectionCosOuter;
    vec4 coneScaleFalloffPositional;
};

// Agrees with incidentLight up to rounding, from the squared distance alone: one inverse square
// root instead of a square root and divisions.
vec3 incidentListedLight(ListedLight light, vec3 position, bool cones, out vec3 toLight) {
    const float positional = light.coneScaleFalloffPositional.z;
    const vec3 offset = light.positionInverseRangeSquared.xyz - position * positional;
    const float distanceSquared = max(dot(offset, offset), 1e-10);
    toLight = offset * inversesqrt(distanceSquared);
    const float ratioSquared = distanceSquared * light.positionInverseRangeSquared.w;
    const float window = clamp(1.0 - ratioSquared * ratioSquared, 0.0, 1.0);
    const float attenuation = mix(1.0, window * window / max(distanceSquared, 0.01), positional);
    if (!cones)
        return light.colour.rgb * attenuation;
    const float cone = clamp((dot(light.spotDirectionCosOuter.xyz, -toLight) -
                              light.spotDirectionCosOuter.w) *
                                 light.coneScaleFalloffPositional.x,
                             0.0, 1.0);
    return light.colour.rgb * (attenuation * pow(cone, light.coneScaleFalloffPositional.y));
}

// The diffuse and specular light the surface reflects toward the camera (at the origin) from
// `incident` light arriving from the direction `toLight`.
void reflectLight(vec3 incident, vec3 toLight, Surface surface, out vec3 diffuse,
                  out vec3 specular) {
    vec3 toCamera = normalize(-surface.position);
    float nDotL = clamp(dot(surface.normal, toLight), 0.0, 1.0);
    float nDotV = clamp(abs(dot(surface.normal, toCamera)), 1e-4, 1.0);
    vec3 halfway = normalize(toLight + toCamera);
    float nDotH = clamp(dot(surface.normal, halfway), 0.0, 1.0);
    float vDotH = clamp(dot(toCamera, halfway), 0.0, 1.0);
    float alpha = max(surface.roughness * surface.roughness, 0.002);
    vec3 fresnel = fresnelSchlick(surface.specular, vDotH);
    vec3 irradiance = incident * nDotL;
    diffuse = (1.0 - fresnel) * surface.albedo / PI * irradiance;
    specular = distributionGGX(nDotH, alpha) * visibilitySmithGGX(nDotV, nDotL, alpha) * fresnel *
               irradiance;
}

// The light of the given type the surface reflects toward the camera.
void shadeLight(LightRecord light, int type, Surface surface, out vec3 diffuse, out vec3 specular) {
    vec3 toLight;
    vec3 incident = incidentLight(light, type, surface.position, toLight);
    reflectLight(incident, toLight, surface, diffuse, specular);
}

// `cones` is a constant of the program: its false side compiles to nothing.
void shadeListedLight(ListedLight light, bool cones, Surface surface, out vec3 diffuse,
                      out vec3 specular) {
    vec3 toLight;
    vec3 incident = incidentListedLight(light, surface.position, cones, toLight);
    reflectLight(incident, toLight, surface, diffuse, specular);
}

#endif
