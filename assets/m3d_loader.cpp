/*
 * Turns the plain record returned by readM3dFile into a drawable skinned model. loadFromM3D moves
 * the vertices over, lets setIndices choose the index width, makes one material group per subset
 * and then fills each group from the material at the same position. Skeleton and clips are
 * converted next, and createBuffers comes last because it uploads the arrays filled before it.
 */
#include "assets/m3d_reader.h"
#include "assets/model.h"
#include "graphics/graphics_device.h"
#include "graphics/input_layouts.h"
#include "graphics/texture_cache.h"
#include "platform/system/log.h"

#include <optional>

namespace Vantor {

namespace {

AnimationData animationDataFrom(M3dAnimationData&& read) {
    AnimationData data;
    data.parents = std::move(read.parents);
    data.boneOffsets = std::move(read.boneOffsets);
    for (auto& [name, tracks] : read.clips) {
        AnimationClip clip;
        clip.boneAnimations.reserve(tracks.size());
        for (const M3dBoneAnimation& track : tracks) {
            BoneAnimation bone;
            bone.keyframes.reserve(track.size());
            for (const M3dKeyframe& key : track)
                bone.keyframes.push_back({key.time, key.translation, key.scale, key.rotation});
            clip.boneAnimations.push_back(std::move(bone));
        }
        data.clips[name] = std::move(clip);
    }
    return data;
}

// The triangles number the vertices of the whole model, so no group offsets them again.
MaterialGroup groupFrom(const M3dSubset& subset) {
    MaterialGroup group;
    group.subsetId = subset.subsetId;
    // A subset whose vertices start at 100 already has indices such as 105; a base of 100 here
    // would fetch vertex 205.
    group.baseVertex = 0;
    group.vertexCount = subset.vertexCount;
    group.startIndex = subset.startIndex;
    group.indexCount = subset.indexCount;
    return group;
}

void applyMaterial(MaterialGroup& group, const M3dMaterial& material, TextureCache& textures,
                   const std::wstring& textureDirectory) {
    group.materialConstants[0] = material.row0;
    group.materialConstants[1] = material.row1;
    group.materialConstants[2] = material.row2;
    // Push order sets the pixel slots: diffuse map in 0, normal map in 1. The id of the first also
    // goes into the queue keys.
    group.pixelTextures().push_back(
        textures.getTexture(textureDirectory + widenBytes(material.diffuseMap), true));
    group.pixelTextures().push_back(
        textures.getTexture(textureDirectory + widenBytes(material.normalMap), false));
}

} // namespace

template <>
void SkinnedModel<Pos1Norm1Tex1Tan1Skinned_Vertex>::loadFromM3D(
    GraphicsDevice& device, const std::wstring& textureDirectory, const std::string& path) {
    std::optional<M3dReadResult> read = readM3dFile(path);
    // A Truncated result passes, since its model is usable with the clips completed so far. On
    // this return the model keeps its earlier contents.
    if (!read || read->status == M3dStatus::Refused) {
        logError("Unable to load model from .m3d file.");
        logError("File: " + path);
        return;
    }
    M3dModel& file = read->model;
    vertices = std::move(file.vertices);
    setIndices(file.indices);
    std::vector<MaterialGroup> groups;
    for (const M3dSubset& subset : file.subsets)
        groups.push_back(groupFrom(subset));
    setMaterialGroups(std::move(groups));
    rebuildKeys();
    for (size_t i = 0; i < materialGroups.size() && i < file.materials.size(); ++i)
        applyMaterial(materialGroups[i], file.materials[i], device.textureCache(),
                      textureDirectory);
    animationData = animationDataFrom(std::move(file.animationData));
    mesh.inputLayout = InputLayouts::Pos1Norm1Tex1Tan1Skinned_Vertex;
    // Gives a mesh with vertices its id and rebuilds the keys, but the groups have no programs
    // yet, so rebuildKeys must run again once programs are set.
    createBuffers(device);
}

} // namespace Vantor
