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
// The file a model's texture name means, in `directory` (which ends in a slash): backslashes
// become slashes, and a name that does not exist as written matches a file or folder of the
// same name in another letter case, component by component, as files made on Windows expect.
// A name that matches nothing is returned with its slashes turned.
std::string textureFileIn(const std::string& directory, std::string name);

// On failure logs two error lines and leaves the model as it was.
void importModel(BasicModel<Pos1Norm1Tex1Tan1_Vertex>& model, GraphicsDevice& device,
                 const std::string& path, std::string directory);

} // namespace Vantor
