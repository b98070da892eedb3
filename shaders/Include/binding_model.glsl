// How engine slots reach OpenGL bindings. Every shader includes this file; the build defines
// VANTOR_STAGE as the stage number (vertex 0, hull 1, domain 2, geometry 3, pixel 4).
#ifndef VANTOR_BINDING_MODEL_GLSL
#define VANTOR_BINDING_MODEL_GLSL

#ifndef VANTOR_STAGE
#error "VANTOR_STAGE must be defined by the build"
#endif

#define STAGE_VERTEX 0
#define STAGE_HULL 1
#define STAGE_DOMAIN 2
#define STAGE_GEOMETRY 3
#define STAGE_PIXEL 4

#include "binding_slots.h"

// Constant buffer slot s of this stage (std140; declare matrices layout(row_major) so the
// engine's storage passes unchanged).
#define CONSTANT_BUFFER(s) (CONSTANT_BLOCK_STRIDE * VANTOR_STAGE + (s))

// Shader resource slot t read through sampler slot 0 (PASS_SAMPLER_SLOT), 1 (SHADOW_SAMPLER_SLOT)
// or 10 (MATERIAL_SAMPLER_SLOT). A texture read only with texelFetch uses TEXTURE_UNIT as well.
#define TEXTURE_UNIT(t) (t)
#define TEXTURE_UNIT_SAMPLER1(t) ((t) + TEXTURE_UNIT_STRIDE)
#define TEXTURE_UNIT_SAMPLER10(t) ((t) + 2 * TEXTURE_UNIT_STRIDE)

// Vertex inputs by semantic.
#define ATTRIBUTE_POSITION 0
#define ATTRIBUTE_NORMAL 1
#define ATTRIBUTE_TEXCOORD0 2
#define ATTRIBUTE_TANGENT 3
#define ATTRIBUTE_WEIGHTS 4
#define ATTRIBUTE_BONEINDICES 5
#define ATTRIBUTE_COLOR 6
#define ATTRIBUTE_TEXCOORD1 7
#define ATTRIBUTE_WORLD0 8

// Values the passthrough vertex shaders hand to pixel shaders.
#define VARYING_TEXCOORD 0
#define VARYING_VIEWRAY 1

#endif
