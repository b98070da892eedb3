#pragma once

#include "assets/model.h"

#include <string>

// Static models in the formats the import library reads: one material group per mesh, all
// meshes in one vertex and one index buffer, and per group the material constants and the
// pixel textures [diffuse, specular, roughness, normal] plus an emissive map when there is one.
namespace Vantor {

// Reads path (relative to the working directory, backslashes allowed); textures are looked up
// in the model's folder.
void loadModel(BasicModel<Pos1Norm1Tex1Tan1_Vertex>& model, GraphicsDevice& device,
               const std::string& path);
// On failure logs two error lines and leaves the model as it was.
void importModel(BasicModel<Pos1Norm1Tex1Tan1_Vertex>& model, GraphicsDevice& device,
                 const std::string& path, std::string directory);

} // namespace Vantor
