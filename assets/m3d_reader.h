#pragma once

#include "assets/vertex_formats.h"
#include "platform/math/types.h"
#include "simulation/matrix.h"

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reader of the engine's text model format (".m3d"): skinned vertices, triangles, materials,
// subsets, the skeleton and named animation clips, read by formatted extraction token by token.
// It fills a plain record; building the GPU model and its animation data from it is a copy.
namespace Vantor {

// The number of bone matrices the skinned constant buffers hold.
inline constexpr uint32_t maxSkeletonBones = 96;

struct M3dMaterial {
    float4 row0;          // (second colour, 1)
    float4 row1;          // (third colour, the single value)
    float4 row2;          // (0, 0, 0, 0)
    float3 ignoredColour; // read and not used, as the next two
    bool ignoredFlag = false;
    std::string ignoredName;
    std::string diffuseMap;
    std::string normalMap;
};

// A subset in the form of the material group it becomes: index ranges count indices (three per
// face). The triangles number the vertices of the whole model.
struct M3dSubset {
    uint32_t subsetId = 0;
    uint32_t baseVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t startIndex = 0;
    uint32_t indexCount = 0;
};

struct M3dKeyframe {
    float time = 0.0f;
    float3 translation;
    float3 scale;
    float4 rotation; // quaternion x, y, z, w
};

using M3dBoneAnimation = std::vector<M3dKeyframe>;      // sorted by time as the file has them
using M3dAnimationClip = std::vector<M3dBoneAnimation>; // one per bone, in bone order

struct M3dAnimationData {
    std::vector<int32_t> parents;       // -1 for the root, bone 0; otherwise an earlier bone
    std::vector<Matrix3x4> boneOffsets; // model space to bone space, column-vector layout
    std::map<std::string, M3dAnimationClip> clips;
};

struct M3dModel {
    std::vector<M3dMaterial> materials;
    std::vector<M3dSubset> subsets; // one per material, same order
    std::vector<Pos1Norm1Tex1Tan1Skinned_Vertex> vertices;
    std::vector<uint32_t> indices; // three per triangle, in file order
    M3dAnimationData animationData;
};

enum class M3dStatus {
    Complete,  // everything the header announced was read
    Truncated, // the data ended, or held something unreadable, among the clips: the clips
               // completed before that point are kept, the model is usable
    Refused,   // nothing usable: the model is left empty
};

// What the reader changed so that the model can be drawn and animated without reading outside
// its arrays.
struct M3dRepairs {
    uint32_t boneIndices = 0;  // vertex bone indices beyond the skeleton, set to the root (0)
    uint32_t triangles = 0;    // triangles naming a vertex the file lacks, made (0, 0, 0)
    uint32_t subsets = 0;      // subsets reaching past the vertices or indices, clamped to them
    uint32_t emptyTracks = 0;  // bone tracks without keyframes, given one bind-pose keyframe
    uint32_t droppedClips = 0; // a clip cut off by the end of the data, left out
};

struct M3dReadResult {
    M3dStatus status = M3dStatus::Complete;
    std::string problem; // why the model was refused or truncated
    M3dRepairs repairs;
    M3dModel model;
};

// Reads a model from a stream. The skeleton must have 1 to maxSkeletonBones bones, bone 0 the
// root and every other bone's parent an earlier bone; a file breaking that, or ending (or
// holding a non-number where a number belongs) before its clips, is refused. Counts are never
// trusted for allocation: records are read one by one until the count or the data runs out.
M3dReadResult readM3d(std::istream& in);
M3dReadResult readM3dText(std::string_view text);
// Nothing when the file cannot be opened.
std::optional<M3dReadResult> readM3dFile(const std::string& path);

} // namespace Vantor
