#pragma once

#include "mesh.h"

#include <string>
#include <vector>

namespace AssetGen {

struct ObjMaterial {
    std::string name;
    float diffuse[3] = {0.6f, 0.6f, 0.6f};
    float specular[3] = {0.1f, 0.1f, 0.1f};
    float shininess = 16.0f;
};

// One object of the file, drawn with one material.
struct ObjPart {
    Mesh mesh;
    std::string material;
};

// Writes a Wavefront file and its material library beside it (same stem, ".mtl"): right-handed,
// counter-clockwise front faces, v growing upward.
bool writeObj(const std::string& path, const std::vector<ObjPart>& parts,
              const std::vector<ObjMaterial>& materials);

} // namespace AssetGen
