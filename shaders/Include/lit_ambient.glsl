// The ambient pass that shades the view's lights as well, when they are all unshadowed and fit
// one list, and no pass before it added light terms: ambient light on the albedo, the lights'
// diffuse and specular light and, compiled with PROBE_COUNT, the environment probes'
// reflections, from one read of the G-buffer. Blended additively onto the light accumulation,
// it adds what the light pass, its terms and the ambient pass would add together.
#ifndef VANTOR_LIT_AMBIENT_GLSL
#define VANTOR_LIT_AMBIENT_GLSL

#include "gbuffer_inputs.glsl"
#include "light_list.glsl"
#ifdef PROBE_COUNT
#include "indirect_specular.glsl"
#endif

layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = VARYING_VIEWRAY) in vec3 viewRay;
layout(location = 0) out vec4 colour;

void main() {
    Surface surface;
    // The sky's albedo is cleared to black and no light reaches it: nothing to add.
    if (!readSurfaceAt(ivec2(gl_FragCoord.xy), viewRay, surface))
        discard;
    vec3 diffuse, specular;
    shadeLightList(surface, diffuse, specular);
    vec3 light = surface.albedo * AMBIENT_LIGHT + diffuse + specular;
#ifdef PROBE_COUNT
    light += probeReflection(surface);
#endif
    colour = vec4(light, 0.0);
}

#endif
