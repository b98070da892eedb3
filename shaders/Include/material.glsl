// The per-draw constants of the geometry passes and the material convention.
//
// Material rows: 0 diffuse tint and opacity; 1 specular colour and roughness as the engine keeps
// them with the material record (the pixels take both from texture slots 1 and 2, which the
// engine fills with the same values); 2 emissive colour, as a multiple of the diffuse colour so
// that a glowing surface glows in its own colour, and a flag (the subsurface mark); 3-6 a 4 x 4
// texture-coordinate transform (tiling).
// Pixel texture slots, read through the anisotropic sampler at sampler slot 10:
//   0 diffuse, multiplied by the row 0 tint and opacity;
//   1 specular colour, the reflectance at normal incidence (the texel is the value);
//   2 roughness in the red channel (the texel is the value, so a one-texel grey texture sets it);
//   3 normal map, read by the normal-mapped programs only;
//   4 emissive, optional, added to the row 2 emission.
// The slots after the list hold the environment probe or nothing; an unfilled slot reads zero.
#ifndef VANTOR_MATERIAL_GLSL
#define VANTOR_MATERIAL_GLSL

#include "binding_model.glsl"

layout(std140, binding = CONSTANT_BUFFER(OBJECT_CONSTANTS_SLOT)) uniform ObjectConstants {
    layout(row_major) mat4 worldViewProjection;
    layout(row_major) mat4 previousWorldViewProjection;
    layout(row_major) mat4 viewNormalMatrix;
#ifdef SKINNED
    vec4 boneRows[96 * 3];
#endif
}
object;

layout(std140, binding = CONSTANT_BUFFER(MATERIAL_CONSTANTS_SLOT)) uniform MaterialConstants {
    vec4 diffuseOpacity;
    vec4 specularRoughness;
    vec4 emissiveFlag;
    layout(row_major) mat4 textureTransform;
}
material;

// Geometry-pass varyings.
#define VARYING_GEOMETRY_TEXCOORD 0
#define VARYING_GEOMETRY_NORMAL 1
#define VARYING_GEOMETRY_CLIP 2
#define VARYING_GEOMETRY_PREVIOUS_CLIP 3
#define VARYING_GEOMETRY_TANGENT 4

vec2 materialTexCoord(vec2 texCoord) { return (material.textureTransform * vec4(texCoord, 0.0, 1.0)).xy; }

#endif
