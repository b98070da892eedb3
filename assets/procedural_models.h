#pragma once

#include "assets/model.h"

// The procedural shapes as models on the given device: one material group over all
// indices, default constants, no programs or textures until the caller adds them.
namespace Vantor {

class GraphicsDevice;

void createBox(GraphicsDevice& device, BasicModel<Pos1Norm1Tex1Tan1_Vertex>& model, float width,
               float height, float depth);
void createSphere(GraphicsDevice& device, BasicModel<Pos1Norm1Tex1Tan1_Vertex>& model);
void createQuad(GraphicsDevice& device, BasicModel<Pos1Norm1Tex1Tan1_Vertex>& model);

// Fills the process-wide full-screen quad with the source's positions and indices.
void toPositionOnly(GraphicsDevice& device, const BasicModel<Pos1Norm1Tex1Tan1_Vertex>& source);
// Fills target with the source's positions, texture coordinates and indices.
void toPositionTexCoord(GraphicsDevice& device, BasicModel<Pos1Tex1_Vertex>& target,
                        const BasicModel<Pos1Norm1Tex1Tan1_Vertex>& source);

// The full-screen quad shared by every screen-space pass, built from createQuad on the first
// call of the process (concurrent first calls build it once) and kept to the end of the process.
const BasicModel<Pos1_Vertex>& fullScreenQuad(GraphicsDevice& device);

} // namespace Vantor
