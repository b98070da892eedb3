/*
 * Steps each animated entity's clip time and has the animation data write the bone matrices for
 * that time; setUpAnimation must have sized the palette first.
 */
#include "scenes/animation_system.h"

#include "scenes/scene.h"
#include "simulation/animation_data.h"

namespace Vantor {

void setUpAnimation(AnimationComponent& component, AnimationData* data, const std::string& clipName,
                    float startTime) {
    component.typeBit = AnimationComponent::bit;
    component.animationData = data;
    component.boneTransforms.assign(data ? data->boneCount() : 0, Matrix3x4::identity());
    component.clipName = clipName;
    component.time = startTime;
}

void AnimationSystem::updateSkinning(Scene& scene, float dt) {
    for (EntityRecord* record : scene.animationSet.members) {
        AnimationComponent* animation = componentOf<AnimationComponent>(*record);
        if (!animation->animationData)
            continue;
        const AnimationData& data = *animation->animationData;
        const AnimationClip* clip = data.findClip(animation->clipName);
        if (!clip)
            continue;
        animation->time += dt;
        data.getFinalTransforms(animation->clipName, animation->time, animation->boneTransforms);
        // The reset follows sampling and drops the overshoot: with a 2 s clip, 1.99 + 0.02 is
        // sampled at 2.01, then the next step samples 0 + dt.
        if (clip->clipEndTime() < animation->time)
            animation->time = 0.0f;
    }
}

} // namespace Vantor
