#pragma once

#include <string>

namespace AssetGen {

// The imported scenery models, written into folder (which must exist). False on a write error.
// "blockstructure.dae": a roofed shelter of stone blocks, 24 x 10 x 12 units, its floor slab
// at y = -4 (so it stands on the floor where the scene places it at y = 3).
// "grid_structure.dae": an upright lattice panel 16 wide, 27 high and 0.25 thick, centred.
bool writeScenery(const std::string& folder);

// "swat_mesh.obj" with "swat_mesh.mtl": the human figure, 40 units tall, facing +z.
bool writeSwatFigure(const std::string& folder);

// "soldier.m3d": the skinned figure, 72 units tall (drawn at 1/40 scale), with its walk
// clip "Take1" and two materials whose textures the texture generator writes.
bool writeSoldier(const std::string& folder);

} // namespace AssetGen
