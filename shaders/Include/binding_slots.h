// Every binding slot the engine and its shaders agree on, as plain defines that C++ and GLSL both
// read: C++ includes this file as "shaders/Include/binding_slots.h", the shaders as
// "binding_slots.h" (through binding_model.glsl). A slot is written here and nowhere else.
#ifndef VANTOR_BINDING_SLOTS_H
#define VANTOR_BINDING_SLOTS_H

// How engine slots reach OpenGL bindings.
// Constant buffer slot s of stage k (vertex 0, hull 1, domain 2, geometry 3, pixel 4) is uniform
// block binding CONSTANT_BLOCK_STRIDE * k + s.
#define CONSTANT_BLOCK_STRIDE 14
// Shader resource slot t read through the i-th of the three sampler slots below is combined
// sampler unit t + TEXTURE_UNIT_STRIDE * i.
#define TEXTURE_UNIT_STRIDE 25

// The three sampler slots, in unit-group order.
// Full-screen passes and texelFetch reads.
#define PASS_SAMPLER_SLOT 0
// The depth comparison of shadowed lights.
#define SHADOW_SAMPLER_SLOT 1
// The anisotropic sampler of material textures.
#define MATERIAL_SAMPLER_SLOT 10

// Unshadowed lights of one type shaded together in one light pass, at most.
#define LIGHTS_PER_PASS 8

// Constant buffer slots.
// The constants of a full-screen effect.
#define EFFECT_CONSTANTS_SLOT 0
#define FORWARD_LIGHT_CONSTANTS_SLOT 9
#define LIGHT_CONSTANTS_SLOT 10
// Bound for every stage of every pass of a view.
#define VIEW_CONSTANTS_SLOT 11
#define OBJECT_CONSTANTS_SLOT 12
#define MATERIAL_CONSTANTS_SLOT 13

// Texture slots of the geometry passes: a material's texture list fills the slots from 0 in list
// order, below the G-buffer's first slot.
#define MATERIAL_SLOT_DIFFUSE 0
#define MATERIAL_SLOT_SPECULAR 1
#define MATERIAL_SLOT_ROUGHNESS 2
#define MATERIAL_SLOT_NORMAL 3
#define MATERIAL_SLOT_EMISSIVE 4
#define MATERIAL_SLOT_COUNT 20

// The G-buffer as the light pass reads it: its four targets and its depth, in this order.
#define GBUFFER_FIRST_SLOT MATERIAL_SLOT_COUNT
#define GBUFFER_SLOT_NORMAL (GBUFFER_FIRST_SLOT + 0)
#define GBUFFER_SLOT_ALBEDO (GBUFFER_FIRST_SLOT + 1)
#define GBUFFER_SLOT_SPECULAR (GBUFFER_FIRST_SLOT + 2)
#define GBUFFER_SLOT_VELOCITY (GBUFFER_FIRST_SLOT + 3)
#define GBUFFER_SLOT_DEPTH (GBUFFER_FIRST_SLOT + 4)
#define GBUFFER_SLOT_COUNT 5

// Indirect specular: the probe constants, the cubes of the blended local probes from the first
// slot on (eight at most), then the nearest global probe's cube; the G-buffer at its own slots.
#define PROBE_CONSTANTS_SLOT 0
#define LOCAL_PROBE_FIRST_SLOT 0
#define LOCAL_PROBE_SLOT_COUNT 8
#define GLOBAL_PROBE_SLOT (LOCAL_PROBE_FIRST_SLOT + LOCAL_PROBE_SLOT_COUNT)

// Light-pass texture slots: the combine pass reads the two light terms; the ambient pass reads
// the G-buffer's albedo at the G-buffer's slots, the occlusion result and the light terms as
// well, since it adds them in place of the combine pass. Its programs that fold in the probes'
// reflections read the cubes below these slots.
#define OCCLUSION_SLOT (GLOBAL_PROBE_SLOT + 1)
#define DIFFUSE_LIGHT_SLOT (OCCLUSION_SLOT + 1)
#define SPECULAR_LIGHT_SLOT (DIFFUSE_LIGHT_SLOT + 1)

// The shadow map, cascade array or cube a shadowed light reads, through the shadow sampler.
#define SHADOW_MAP_SLOT 6

// A full-screen effect pass reads its inputs from this slot on, in the order the pass lists them.
#define FIRST_INPUT_SLOT 0
// The lens flare's finalize pass reads its blurred features there, then the two lens textures.
#define LENS_DIRT_SLOT (FIRST_INPUT_SLOT + 1)
#define LENS_STAR_SLOT (FIRST_INPUT_SLOT + 2)

// The second sampler slot of effects that read through two samplers (unit group 1, shared with
// the shadow comparison of the light passes, which never runs at the same time).
#define EFFECT_SECOND_SAMPLER_SLOT SHADOW_SAMPLER_SLOT

// Ambient occlusion: the occlusion pass reads the G-buffer's normals and depth and the random
// vectors (through the second sampler); the upsample reads the depth and the half-size
// occlusion; the blur passes read what they blur and the masks of their direction.
#define SSAO_NORMAL_SLOT 0
#define SSAO_DEPTH_SLOT 1
#define SSAO_RANDOM_VECTOR_SLOT 2
#define SSAO_BLUR_INPUT_SLOT 2
#define SSAO_BLUR_MASK_SLOT 3

// Subsurface scattering: the diffuse light being blurred; the G-buffer stays at its own slots.
#define SSS_INPUT_SLOT 0

// Screen-space reflections. Each pass reads its constants at EFFECT_CONSTANTS_SLOT; the
// hierarchical-depth variant binds point clamp at PASS_SAMPLER_SLOT and trilinear clamp at
// EFFECT_SECOND_SAMPLER_SLOT, the linear variant trilinear clamp at the second slot.
// Hierarchical depth: the seed pass reads the lit image and the depth; the pyramid passes read
// the level below at slot 0 (the pre-integration reads the whole depth pyramid there and the
// visibility level below at slot 1); the ray trace reads the depth pyramid and the normals; the
// cone trace its six inputs in the order below.
#define HIZ_SEED_COLOUR_SLOT 0
#define HIZ_SEED_DEPTH_SLOT 1
#define HIZ_SOURCE_SLOT 0
#define HIZ_PYRAMID_SLOT 0
#define HIZ_PREVIOUS_VISIBILITY_SLOT 1
#define HIZ_RAY_NORMAL_SLOT 1
#define HIZ_CONE_PYRAMID_SLOT 0
#define HIZ_CONE_VISIBILITY_SLOT 1
#define HIZ_CONE_COLOUR_SLOT 2
#define HIZ_CONE_RAY_SLOT 3
#define HIZ_CONE_NORMAL_SLOT 4
#define HIZ_CONE_SPECULAR_SLOT 5
// Linear ray marching: the depth at slot 0 throughout; the ray trace reads the normals at slot 1,
// the blur passes their source at slot 1, the subtract pass the indirect specular term at slot 0,
// and the cone trace its inputs in the order below.
#define SSLR_DEPTH_SLOT 0
#define SSLR_RAY_NORMAL_SLOT 1
#define SSLR_BLUR_SOURCE_SLOT 1
#define SSLR_CONE_COLOUR_SLOT 1
#define SSLR_CONE_RAY_SLOT 2
#define SSLR_CONE_NORMAL_SLOT 3
#define SSLR_CONE_SPECULAR_SLOT 4
#define SSLR_CONE_INDIRECT_SLOT 5

// The sky. The atmosphere's constants serve its precomputation and the sky pass; the layer
// constants the passes that draw the inscattering table slice by slice; the sky's view
// constants the sky pass and the pass that draws its slice of the table; the sky constants the
// sun billboard.
#define ATMOSPHERE_CONSTANTS_SLOT 0
#define LAYER_CONSTANTS_SLOT 1
#define SKY_VIEW_CONSTANTS_SLOT 1
// The sun pass reads the sky constants beside the atmosphere and sky view constants.
#define SKY_CONSTANTS_SLOT 2
// What the sky passes read: the three tables, the sun's disc (the sun pass, with the
// transmittance table), the G-buffer's albedo, normals and depth, and the view's slice of the
// inscattering table.
#define SKY_TRANSMITTANCE_SLOT 0
#define SKY_IRRADIANCE_SLOT 1
#define SKY_INSCATTER_SLOT 2
#define SKY_SUN_SLOT 3
#define SKY_ALBEDO_SLOT 4
#define SKY_NORMAL_SLOT 5
#define SKY_DEPTH_SLOT 6
#define SKY_INSCATTER_SLICE_SLOT 7

#endif
