/*
 * Adds dt to the clip time of entities that have animation data; members without it are skipped
 * and keep their time.
 */
#include "simulation/animation_system.h"

#include "scenes/scene.h"

namespace Vantor {

void AnimationSystem::updateSkinning(Scene& scene, float dt) {
    for (EntityRecord* record : scene.animationSet.members) {
        AnimationComponent* animation = componentOf<AnimationComponent>(*record);
        if (!animation->animationData)
            continue;
        animation->time += dt;
    }
}

} // namespace Vantor
