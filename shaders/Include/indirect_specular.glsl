// The specular light the environment reflects: PROBE_COUNT (0 to 8) local probes, each looked up
// along the reflection ray projected onto its influence box, blended by their weights; the
// nearest global probe where no local probe applies. Rough surfaces read smaller mips (wider
// blur). Read by the probes' own pass and by the ambient pass that adds it in place of that pass.
#ifndef VANTOR_INDIRECT_SPECULAR_GLSL
#define VANTOR_INDIRECT_SPECULAR_GLSL

#include "gbuffer_inputs.glsl"
#include "view_constants.glsl"

struct ProbeRecord {
    vec4 boxCentreWeight;
    vec4 boxExtentsUsed;
    vec4 viewPosition;
    mat4 viewToBox;
};

layout(std140, row_major, binding = CONSTANT_BUFFER(PROBE_CONSTANTS_SLOT)) uniform ProbeConstants {
    ProbeRecord probes[8];
    uint probeCount;
    uint lastMipLevel;
    uint hasGlobalProbe;
    uint probePadding;
}
probeConstants;

// One texture unit per local probe, consecutive from the first probe's slot.
layout(binding = TEXTURE_UNIT(LOCAL_PROBE_FIRST_SLOT)) uniform samplerCube localProbes[8];
layout(binding = TEXTURE_UNIT(GLOBAL_PROBE_SLOT)) uniform samplerCube globalProbe;

// The world direction from the probe's capture point to where the reflection ray leaves the
// probe's box, so that nearby walls appear where they are rather than at infinity. A ray that
// starts outside the box keeps its own direction.
vec3 boxProjectedDirection(ProbeRecord probe, vec3 position, vec3 ray) {
    vec3 localPosition = (probe.viewToBox * vec4(position, 1.0)).xyz;
    vec3 localRay = mat3(probe.viewToBox) * ray;
    if (any(greaterThan(abs(localPosition), vec3(1.0))))
        return mat3(view.inverseView) * ray;
    vec3 safeRay = mix(localRay, vec3(1e-6), equal(localRay, vec3(0.0)));
    vec3 exits = (sign(safeRay) - localPosition) / safeRay;
    float t = min(min(exits.x, exits.y), exits.z);
    vec3 hit = position + t * ray;
    return mat3(view.inverseView) * (hit - probe.viewPosition.xyz);
}

// The probes' reflection off a surface (in view space).
vec3 probeReflection(Surface surface) {
    vec3 position = surface.position;
    vec3 normal = surface.normal;
    float roughness = clamp(surface.roughness, 0.0, 1.0);
    vec3 f0 = surface.specular;
    vec3 toEye = normalize(-position);
    vec3 ray = reflect(-toEye, normal);
    float lod = roughness * float(probeConstants.lastMipLevel);

    vec3 environment = vec3(0.0);
    float covered = 0.0;
    // A fixed count unrolls the loop, so each probe's constants and cube are read at a fixed
    // place: indexed by a loop counter, a software rasterizer would fetch them pixel by pixel.
    for (int i = 0; i < PROBE_COUNT; ++i) {
        ProbeRecord probe = probeConstants.probes[i];
        float weight = probe.boxCentreWeight.w;
        vec3 direction = boxProjectedDirection(probe, position, ray);
        environment += weight * textureLod(localProbes[i], direction, lod).rgb;
        covered += weight;
    }
    if (probeConstants.hasGlobalProbe != 0u && covered < 1.0)
        environment += (1.0 - covered) *
                       textureLod(globalProbe, mat3(view.inverseView) * ray, lod).rgb;

    float nDotV = clamp(dot(normal, toEye), 0.0, 1.0);
    vec3 fresnel = f0 + (max(vec3(1.0 - roughness), f0) - f0) * pow(1.0 - nDotV, 5.0);
    return environment * fresnel;
}

// The probes' reflection at this pixel (its view ray through the far plane); none on the sky.
vec3 indirectSpecular(ivec2 pixel, vec3 viewRay) {
    Surface surface;
    return readSurfaceAt(pixel, viewRay, surface) ? probeReflection(surface) : vec3(0.0);
}

#endif
