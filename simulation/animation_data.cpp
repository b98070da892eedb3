/*
 * Samples keyframed bones and turns a clip's pose into a matrix palette for a skeleton.
 * getFinalTransforms looks up the clip, checks it against the skeleton, interpolates a local
 * transform per bone, chains these from the root down and applies the bone offsets last.
 */
#include "simulation/animation_data.h"

#include "simulation/math_functions.h"

namespace Vantor {

Matrix3x4 affineTransform(float3 scale, float4 rotation, float3 translation) {
    const Matrix4x4 r = rotationFromQuaternion({rotation.x, rotation.y, rotation.z, rotation.w});
    const float s[3] = {scale.x, scale.y, scale.z};
    const float t[3] = {translation.x, translation.y, translation.z};
    Matrix3x4 result;
    for (int i = 0; i < 3; ++i) {
        // Scaling column j of the rotation gives R * S: with no rotation and scale (2, 1, 1),
        // m[0][0] is 2 and the other diagonal entries stay 1.
        for (int j = 0; j < 3; ++j)
            result.m[i][j] = r.m[i][j] * s[j];
        result.m[i][3] = t[i];
    }
    return result;
}

namespace {

float3 lerp(float3 a, float3 b, float u) {
    return a + (b - a) * u;
}

Matrix3x4 keyTransform(const Keyframe& key) {
    return affineTransform(key.scale, key.rotation, key.translation);
}

} // namespace

// Calling this without keys is undefined, since front and back need an element; getFinalTransforms
// checks for that first.
Matrix3x4 BoneAnimation::interpolate(float time) const {
    const Keyframe& first = keyframes.front();
    const Keyframe& last = keyframes.back();
    if (time <= first.time)
        return keyTransform(first);
    if (time >= last.time)
        return keyTransform(last);
    for (size_t i = 0; i + 1 < keyframes.size(); ++i) {
        const Keyframe& k0 = keyframes[i];
        const Keyframe& k1 = keyframes[i + 1];
        // A time on a key belongs to the segment that ends there. With sorted keys at 0, 1, 1, 2
        // and time 1, the first segment matches with u = 1, so the zero-length one is not reached
        // and u never divides by zero.
        if (!(k0.time <= time && time <= k1.time))
            continue;
        const float u = (time - k0.time) / (k1.time - k0.time);
        Quaternion q{k0.rotation.x + (k1.rotation.x - k0.rotation.x) * u,
                     k0.rotation.y + (k1.rotation.y - k0.rotation.y) * u,
                     k0.rotation.z + (k1.rotation.z - k0.rotation.z) * u,
                     k0.rotation.w + (k1.rotation.w - k0.rotation.w) * u};
        // Opposite rotations cancel halfway between the keys and leave nothing to normalise.
        if (quaternionNormalize(q) == 0.0f)
            q = {};
        return affineTransform(lerp(k0.scale, k1.scale, u), {q.x, q.y, q.z, q.w},
                               lerp(k0.translation, k1.translation, u));
    }
    // A NaN time fails the comparisons above and ends here.
    return {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
}

float AnimationClip::clipEndTime() const {
    float end = 0.0f;
    for (const BoneAnimation& bone : boneAnimations)
        if (!bone.keyframes.empty() && bone.keyframes.back().time > end)
            end = bone.keyframes.back().time;
    return end;
}

const AnimationClip* AnimationData::findClip(const std::string& clipName) const {
    const auto found = clips.find(clipName);
    return found == clips.end() ? nullptr : &found->second;
}

bool AnimationData::getFinalTransforms(const std::string& clipName, float time,
                                       std::vector<Matrix3x4>& palette) const {
    const AnimationClip* clip = findClip(clipName);
    const size_t n = boneOffsets.size();
    if (!clip || clip->boneAnimations.size() < n || parents.size() < n)
        return false;
    // These checks come before palette is touched. A parent index below i means toRoot of the
    // parent is ready when bone i needs it; the root's own parent entry is ignored.
    for (size_t i = 0; i < n; ++i)
        if (clip->boneAnimations[i].keyframes.empty() ||
            (i > 0 && (parents[i] < 0 || static_cast<size_t>(parents[i]) >= i)))
            return false;

    std::vector<Matrix3x4> toRoot(n);
    for (size_t i = 0; i < n; ++i) {
        const Matrix3x4 local = clip->boneAnimations[i].interpolate(time);
        toRoot[i] = i == 0 ? local : toRoot[static_cast<size_t>(parents[i])] * local;
    }
    palette.resize(n);
    for (size_t i = 0; i < n; ++i)
        palette[i] = toRoot[i] * boneOffsets[i];
    return true;
}

} // namespace Vantor
