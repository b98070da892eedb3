#pragma once

#include "graphics/pass_program.h"

namespace Vantor {

class GraphicsDevice;

// The pass programs materials draw with. Transparent materials list the back-face program
// before the front-face one, so a closed mesh draws its far side first. The three shadow
// programs draw depth only into shadow maps; the alpha-clipped one draws both faces, so that a
// fence's holes stay holes whichever side the light is on.
struct MaterialPrograms {
    explicit MaterialPrograms(GraphicsDevice& device);

    PassProgram gBuffer;
    PassProgram normalMapGBuffer;
    PassProgram forwardBackFaces;
    PassProgram forwardFrontFaces;
    PassProgram normalMapForwardBackFaces;
    PassProgram normalMapForwardFrontFaces;
    PassProgram skinnedNormalMapGBuffer;
    PassProgram alphaClipGBuffer;
    PassProgram shadow;
    PassProgram skinnedShadow;
    PassProgram alphaClipShadow;
};

} // namespace Vantor
