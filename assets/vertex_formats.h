#pragma once

#include "platform/math/types.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The engine's vertex structures: plain records without padding, each starting with its
// position, so code that needs only positions reads the first float3 with the vertex size as
// stride.
namespace Vantor {

struct Pos1_Vertex {
    float3 position;
};

struct Pos1Tex1_Vertex {
    float3 position;
    float2 texCoord;
};

struct Pos1Norm1Tex1Tan1_Vertex {
    float3 position;
    float3 normal;
    float2 texCoord;
    float4 tangent; // xyz tangent, w = +1 or -1 handedness
};

struct Pos1Norm1Tex1Tan1Skinned_Vertex {
    float3 position;
    float3 normal;
    float2 texCoord;
    float4 tangent;
    float3 weights; // the fourth weight is 1 - the sum, left to the shaders
    uint8_t boneIndices[4] = {0, 0, 0, 0};
};

static_assert(sizeof(Pos1_Vertex) == 12);
static_assert(sizeof(Pos1Tex1_Vertex) == 20);
static_assert(sizeof(Pos1Norm1Tex1Tan1_Vertex) == 48);
static_assert(sizeof(Pos1Norm1Tex1Tan1Skinned_Vertex) == 64);
static_assert(std::is_standard_layout_v<Pos1Norm1Tex1Tan1Skinned_Vertex>);
static_assert(offsetof(Pos1Tex1_Vertex, texCoord) == 12);
static_assert(offsetof(Pos1Norm1Tex1Tan1_Vertex, normal) == 12);
static_assert(offsetof(Pos1Norm1Tex1Tan1_Vertex, texCoord) == 24);
static_assert(offsetof(Pos1Norm1Tex1Tan1_Vertex, tangent) == 32);
static_assert(offsetof(Pos1Norm1Tex1Tan1Skinned_Vertex, tangent) == 32);
static_assert(offsetof(Pos1Norm1Tex1Tan1Skinned_Vertex, weights) == 48);
static_assert(offsetof(Pos1Norm1Tex1Tan1Skinned_Vertex, boneIndices) == 60);

} // namespace Vantor
