#pragma once

#include "platform/gpu/d3d11.h"

namespace Vantor {

class GraphicsDevice;

// The eight standard input layouts, one per vertex format, made by GraphicsDevice::initialize
// and released by its shutdown. Null before and after.
namespace InputLayouts {
extern ID3D11InputLayout* Pos1_Vertex;
extern ID3D11InputLayout* Pos1Col1_Vertex;
extern ID3D11InputLayout* Pos1Tex1_Vertex;
extern ID3D11InputLayout* Pos1Norm1Tex1_Vertex;
extern ID3D11InputLayout* Pos1Norm1Tex1Tan1_Vertex;
extern ID3D11InputLayout* Pos1Norm1Tex1Tan1Skinned_Vertex;
extern ID3D11InputLayout* Pos1Norm1Tex1_Instanced;
extern ID3D11InputLayout* Pos1Tex2_Vertex;
} // namespace InputLayouts

void createStandardInputLayouts(GraphicsDevice& device);
// Releases the layouts if `device` made them.
void releaseStandardInputLayouts(GraphicsDevice& device);

} // namespace Vantor
