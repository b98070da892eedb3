#pragma once

#include "entities/components.h"

#include <string>

namespace Vantor {

class Scene;

// Points the component at a clip of data from startTime, with one identity bone matrix per bone.
void setUpAnimation(AnimationComponent& component, AnimationData* data, const std::string& clipName,
                    float startTime);

// Advances the clip of every animated entity and writes its bone palette.
class AnimationSystem {
public:
    // For every member of the scene's animation set with animation data: time += dt, the
    // palette at that time, and back to 0 once the time has passed the clip's end. A component
    // whose clip the data lacks is left as it is.
    void updateSkinning(Scene& scene, float dt);
};

} // namespace Vantor
