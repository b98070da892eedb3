// The G-buffer channels shared by the G-buffer, light and forward shaders:
//   target 0: rg octahedral view-space normal, b roughness, a material flag (material row 2 w)
//   target 1: rgb diffuse albedo, a opacity
//   target 2: rgb specular colour (reflectance at normal incidence)
//   target 3: rg screen-space velocity in texture units per frame
//   target 4: the light-accumulation target: emissive colour
#ifndef VANTOR_GBUFFER_ENCODING_GLSL
#define VANTOR_GBUFFER_ENCODING_GLSL

vec2 signNotZero(vec2 v) { return vec2(v.x >= 0.0 ? 1.0 : -1.0, v.y >= 0.0 ? 1.0 : -1.0); }

// A unit vector folded onto the octahedron and unfolded into [-1, 1]^2.
vec2 encodeNormal(vec3 n) {
    n /= abs(n.x) + abs(n.y) + abs(n.z);
    return n.z >= 0.0 ? n.xy : (1.0 - abs(n.yx)) * signNotZero(n.xy);
}

vec3 decodeNormal(vec2 e) {
    vec3 n = vec3(e, 1.0 - abs(e.x) - abs(e.y));
    if (n.z < 0.0)
        n.xy = (1.0 - abs(n.yx)) * signNotZero(n.xy);
    return normalize(n);
}

// The motion of a point between the previous frame and this one, in texture units.
vec2 screenVelocity(vec4 currentClip, vec4 previousClip) {
    vec2 current = currentClip.xy / currentClip.w;
    vec2 previous = previousClip.xy / previousClip.w;
    return (current - previous) * vec2(0.5, -0.5);
}

#endif
