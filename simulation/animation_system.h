#pragma once

namespace Vantor {

class Scene;

// Advances the clip of every animated entity and writes its bone palette.
class AnimationSystem {
public:
    void updateSkinning(Scene& scene, float dt);
};

} // namespace Vantor
