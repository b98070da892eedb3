#pragma once

#include "mesh.h"

#include <string>
#include <vector>

namespace AssetGen {

// One mesh of a Collada scene with its own opaque material of a plain diffuse colour.
struct ColladaPart {
    Mesh mesh;
    std::string material;
    float colour[3] = {0.6f, 0.6f, 0.6f};
};

// Writes a Collada 1.4.1 document (y up, metres, right-handed, counter-clockwise front faces,
// v growing upward) with one geometry, material and scene node per part.
bool writeCollada(const std::string& path, const std::vector<ColladaPart>& parts);

} // namespace AssetGen
