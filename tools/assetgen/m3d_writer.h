#pragma once

#include "human_figure.h"

#include <string>
#include <vector>

namespace AssetGen {

struct M3dMaterialSpec {
    float specular[3] = {0.03f, 0.03f, 0.03f};
    float roughness = 0.8f;
    std::string diffuseMap;
    std::string normalMap;
};

// Writes the figure in the engine's text model format: one material and subset per mesh
// (uniform, then skin), the skeleton with its offset matrices and the clips by name.
//
// The engine draws this model with a mirroring scale (z negated), so the file holds it in the
// mirrored sense: triangles wind so that cross(b - a, c - a) points into the body, and each
// tangent's handedness is negated. After the mirror both are the engine's usual conventions.
bool writeM3d(const std::string& path, const HumanFigure& figure,
              const std::vector<M3dMaterialSpec>& materials,
              const std::vector<std::pair<std::string, Clip>>& clips);

} // namespace AssetGen
