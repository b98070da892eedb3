/*
 * Builds one input layout for each vertex format from a table and hands them out through global
 * pointers. Each table entry ties a pointer to its element list and to the embedded shader
 * bytecode that Direct3D checks the list against. The pointers are one set for the whole process,
 * so creating them for a device first releases the set before it, and a device can release them
 * only while it is the last one that made them.
 */
#include "graphics/input_layouts.h"

#include "graphics/graphics_device.h"

#include <cstdint>
#include <span>

// Input signatures: tiny vertex shaders with exactly the inputs of each layout, compiled at
// build time and embedded.
#include "input_signatures/Pos1Col1_Vertex.h"
#include "input_signatures/Pos1Norm1Tex1Tan1Skinned_Vertex.h"
#include "input_signatures/Pos1Norm1Tex1Tan1_Vertex.h"
#include "input_signatures/Pos1Norm1Tex1_Instanced.h"
#include "input_signatures/Pos1Norm1Tex1_Vertex.h"
#include "input_signatures/Pos1Tex1_Vertex.h"
#include "input_signatures/Pos1Tex2_Vertex.h"
#include "input_signatures/Pos1_Vertex.h"

namespace Vantor {

namespace InputLayouts {
// Each pointer holds one reference, taken over from a ComPtr and given back in releaseAll. A
// layout that could not be created stays null.
ID3D11InputLayout* Pos1_Vertex = nullptr;
ID3D11InputLayout* Pos1Col1_Vertex = nullptr;
ID3D11InputLayout* Pos1Tex1_Vertex = nullptr;
ID3D11InputLayout* Pos1Norm1Tex1_Vertex = nullptr;
ID3D11InputLayout* Pos1Norm1Tex1Tan1_Vertex = nullptr;
ID3D11InputLayout* Pos1Norm1Tex1Tan1Skinned_Vertex = nullptr;
ID3D11InputLayout* Pos1Norm1Tex1_Instanced = nullptr;
ID3D11InputLayout* Pos1Tex2_Vertex = nullptr;
} // namespace InputLayouts

namespace {

// The formats below take 8, 12 and 16 bytes, and the hand-written byte offsets in the element
// lists follow from these sizes.
constexpr auto perVertex = D3D11_INPUT_PER_VERTEX_DATA;
constexpr auto perInstance = D3D11_INPUT_PER_INSTANCE_DATA;
constexpr auto float2 = DXGI_FORMAT_R32G32_FLOAT;
constexpr auto float3 = DXGI_FORMAT_R32G32B32_FLOAT;
constexpr auto float4 = DXGI_FORMAT_R32G32B32A32_FLOAT;

constexpr D3D11_INPUT_ELEMENT_DESC pos1[] = {{"POSITION", 0, float3, 0, 0, perVertex, 0}};
constexpr D3D11_INPUT_ELEMENT_DESC pos1Col1[] = {{"POSITION", 0, float3, 0, 0, perVertex, 0},
                                                 {"COLOR", 0, float4, 0, 12, perVertex, 0}};
constexpr D3D11_INPUT_ELEMENT_DESC pos1Tex1[] = {{"POSITION", 0, float3, 0, 0, perVertex, 0},
                                                 {"TEXCOORD", 0, float2, 0, 12, perVertex, 0}};
// Position fills bytes 0 to 11 and the normal 12 to 23, so the texture coordinate starts at 24 and
// a vertex takes 32 bytes.
constexpr D3D11_INPUT_ELEMENT_DESC pos1Norm1Tex1[] = {{"POSITION", 0, float3, 0, 0, perVertex, 0},
                                                      {"NORMAL", 0, float3, 0, 12, perVertex, 0},
                                                      {"TEXCOORD", 0, float2, 0, 24, perVertex, 0}};
constexpr D3D11_INPUT_ELEMENT_DESC pos1Norm1Tex1Tan1[] = {
    {"POSITION", 0, float3, 0, 0, perVertex, 0},
    {"NORMAL", 0, float3, 0, 12, perVertex, 0},
    {"TEXCOORD", 0, float2, 0, 24, perVertex, 0},
    {"TANGENT", 0, float4, 0, 32, perVertex, 0}};
// The three weights end at byte 60, where four one-byte indices follow, making 64 bytes a vertex.
// The UINT format reaches the shader as whole numbers, not scaled to 0..1.
constexpr D3D11_INPUT_ELEMENT_DESC pos1Norm1Tex1Tan1Skinned[] = {
    {"POSITION", 0, float3, 0, 0, perVertex, 0},
    {"NORMAL", 0, float3, 0, 12, perVertex, 0},
    {"TEXCOORD", 0, float2, 0, 24, perVertex, 0},
    {"TANGENT", 0, float4, 0, 32, perVertex, 0},
    {"WEIGHTS", 0, float3, 0, 48, perVertex, 0},
    {"BONEINDICES", 0, DXGI_FORMAT_R8G8B8A8_UINT, 0, 60, perVertex, 0}};
// Reads two vertex buffers: slot 0 advances per vertex, slot 1 by one element per instance.
// Offsets start again at 0 in slot 1, where four float4 WORLD rows take 64 bytes and the colour
// follows, 80 bytes an instance.
constexpr D3D11_INPUT_ELEMENT_DESC pos1Norm1Tex1Instanced[] = {
    {"POSITION", 0, float3, 0, 0, perVertex, 0},  {"NORMAL", 0, float3, 0, 12, perVertex, 0},
    {"TEXCOORD", 0, float2, 0, 24, perVertex, 0}, {"WORLD", 0, float4, 1, 0, perInstance, 1},
    {"WORLD", 1, float4, 1, 16, perInstance, 1},  {"WORLD", 2, float4, 1, 32, perInstance, 1},
    {"WORLD", 3, float4, 1, 48, perInstance, 1},  {"COLOR", 0, float4, 1, 64, perInstance, 1}};
constexpr D3D11_INPUT_ELEMENT_DESC pos1Tex2[] = {{"POSITION", 0, float3, 0, 0, perVertex, 0},
                                                 {"TEXCOORD", 0, float2, 0, 12, perVertex, 0},
                                                 {"TEXCOORD", 1, float2, 0, 20, perVertex, 0}};

struct StandardLayout {
    // Address of the global pointer, so that the loops below can fill and clear it.
    ID3D11InputLayout** slot;
    std::span<const D3D11_INPUT_ELEMENT_DESC> elements;
    // Held as 32-bit words, while layout creation wants a length in bytes, hence size_bytes()
    // below.
    std::span<const uint32_t> signature;
};

// Creation and release both walk this table, so a layout without an entry here would stay null.
const StandardLayout standardLayouts[] = {
    {&InputLayouts::Pos1_Vertex, pos1, Pos1_Vertex_Signature},
    {&InputLayouts::Pos1Col1_Vertex, pos1Col1, Pos1Col1_Vertex_Signature},
    {&InputLayouts::Pos1Tex1_Vertex, pos1Tex1, Pos1Tex1_Vertex_Signature},
    {&InputLayouts::Pos1Norm1Tex1_Vertex, pos1Norm1Tex1, Pos1Norm1Tex1_Vertex_Signature},
    {&InputLayouts::Pos1Norm1Tex1Tan1_Vertex, pos1Norm1Tex1Tan1,
     Pos1Norm1Tex1Tan1_Vertex_Signature},
    {&InputLayouts::Pos1Norm1Tex1Tan1Skinned_Vertex, pos1Norm1Tex1Tan1Skinned,
     Pos1Norm1Tex1Tan1Skinned_Vertex_Signature},
    {&InputLayouts::Pos1Norm1Tex1_Instanced, pos1Norm1Tex1Instanced,
     Pos1Norm1Tex1_Instanced_Signature},
    {&InputLayouts::Pos1Tex2_Vertex, pos1Tex2, Pos1Tex2_Vertex_Signature},
};

// Only compared with other addresses, never dereferenced.
GraphicsDevice* layoutOwner = nullptr;

// Nulls each pointer after its release, so a second call does nothing.
void releaseAll() {
    for (const StandardLayout& layout : standardLayouts) {
        if (*layout.slot)
            (*layout.slot)->Release();
        *layout.slot = nullptr;
    }
    layoutOwner = nullptr;
}

} // namespace

void createStandardInputLayouts(GraphicsDevice& device) {
    // Must come first: the loop overwrites the pointers, and the references of an earlier set
    // would be lost.
    releaseAll();
    for (const StandardLayout& layout : standardLayouts) {
        *layout.slot =
            device
                .createInputLayout(layout.elements.data(),
                                   static_cast<uint32_t>(layout.elements.size()),
                                   layout.signature.data(), layout.signature.size_bytes())
                .detach();
    }
    layoutOwner = &device;
}

// If device A and then device B made the layouts, the call for A leaves those of B alone.
void releaseStandardInputLayouts(GraphicsDevice& device) {
    if (layoutOwner == &device)
        releaseAll();
}

} // namespace Vantor
