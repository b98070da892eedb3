// Feeds arbitrary text to the model reader and checks what the GPU model and the animation
// code will rely on: a refused model is empty; an accepted one has 1 to 96 bones with earlier
// parents, vertex bone indices inside the skeleton, triangle indices inside the vertices, subset
// ranges inside the arrays and, in every clip, one non-empty track per bone.
#include "assets/m3d_reader.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace Vantor;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

void checkAccepted(const M3dModel& model) {
    const M3dAnimationData& a = model.animationData;
    const size_t bones = a.parents.size();
    require(bones >= 1 && bones <= maxSkeletonBones && a.boneOffsets.size() == bones);
    for (size_t i = 0; i < bones; ++i)
        require(i == 0 ? a.parents[i] == -1
                       : a.parents[i] >= 0 && static_cast<size_t>(a.parents[i]) < i);
    for (const auto& v : model.vertices)
        for (uint8_t index : v.boneIndices)
            require(index < bones);
    require(model.indices.size() % 3 == 0);
    for (uint32_t index : model.indices)
        require(index < model.vertices.size());
    require(model.subsets.size() == model.materials.size());
    for (const M3dSubset& s : model.subsets) {
        require(uint64_t{s.baseVertex} + s.vertexCount <= model.vertices.size());
        require(uint64_t{s.startIndex} + s.indexCount <= model.indices.size());
    }
    for (const auto& [name, clip] : a.clips) {
        require(clip.size() == bones);
        for (const M3dBoneAnimation& track : clip)
            require(!track.empty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const M3dReadResult result =
        readM3dText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (result.status == M3dStatus::Refused) {
        require(!result.problem.empty());
        require(result.model.vertices.empty() && result.model.animationData.parents.empty());
    } else {
        checkAccepted(result.model);
    }
    return 0;
}
