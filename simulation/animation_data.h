#pragma once

#include "platform/math/types.h"
#include "simulation/matrix.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Vantor {

struct Keyframe {
    float time = 0.0f;
    float3 translation;
    float3 scale{1.0f, 1.0f, 1.0f};
    float4 rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

// T(t) * R(q) * S(s): scale first, then rotation, then translation.
Matrix3x4 affineTransform(float3 scale, float4 rotation, float3 translation);

// One bone's keys, sorted by time; at least one.
class BoneAnimation {
public:
    // The bone's local transform at time: clamped to the first and last keys, linear in
    // between (the rotation blended per component, then normalised).
    Matrix3x4 interpolate(float time) const;

    std::vector<Keyframe> keyframes;
};

// One BoneAnimation per bone, in bone order.
class AnimationClip {
public:
    // The latest last-key time over the bones; 0 without bones.
    float clipEndTime() const;

    std::vector<BoneAnimation> boneAnimations;
};

// A skeleton and its named clips, as a skinned model holds them. Bone 0 is the root and every
// parent index is smaller than its child's.
class AnimationData {
public:
    // Writes one matrix per bone into palette (resized to the bone count): the clip's pose at
    // time times each bone's offset. False, with the palette untouched, when the clip does not
    // exist or does not animate every bone.
    bool getFinalTransforms(const std::string& clipName, float time,
                            std::vector<Matrix3x4>& palette) const;
    // Null when there is no such clip.
    const AnimationClip* findClip(const std::string& clipName) const;
    uint32_t boneCount() const { return static_cast<uint32_t>(parents.size()); }

    std::vector<int32_t> parents;
    std::vector<Matrix3x4> boneOffsets;
    std::map<std::string, AnimationClip> clips;
};

} // namespace Vantor
