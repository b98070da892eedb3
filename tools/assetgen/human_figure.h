#pragma once

#include "mesh.h"

#include <string>
#include <vector>

namespace AssetGen {

// A bone of the figure's skeleton: its parent (always a smaller index, -1 for the root) and its
// joint position in the bind pose, in model space.
struct Joint {
    std::string name;
    int parent = -1;
    Vec3 position;
};

struct Keyframe {
    float time = 0;
    Vec3 translation;
    Vec3 scale{1, 1, 1};
    float rotation[4] = {0, 0, 0, 1}; // quaternion x, y, z, w
};

// One track per bone, in bone order.
using Clip = std::vector<std::vector<Keyframe>>;

// A standing human figure about 1.8 units tall times `scale`, feet on y = 0, facing -z, arms
// down. Two meshes: the uniform (torso, arms, legs, feet) and the skin material (head, hands).
// Every vertex is bound to at most two bones; the joints blend between neighbouring bones.
struct HumanFigure {
    float scale = 1;
    std::vector<Joint> skeleton;
    Mesh uniform;
    Mesh skin;
};

HumanFigure buildHumanFigure(float scale);

// A looping walk in place: one second long, keys every eighth of a second, the last key equal
// to the first. Local transforms relative to the parent joint; the bind pose has no rotation.
Clip walkClip(const HumanFigure& figure);

} // namespace AssetGen
