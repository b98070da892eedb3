#pragma once

#include <string>

namespace AssetGen {

// Writes every texture of the demonstration into folder (which must exist): the scene's material
// textures, the lens textures and the soldier's textures. False when a file cannot be written.
bool writeTextures(const std::string& folder);

} // namespace AssetGen
