#pragma once

#include "graphics/pass_program.h"

namespace Vantor {

class GraphicsDevice;

// The pass programs materials draw with. Transparent materials list the back-face program
// before the front-face one, so a closed mesh draws its far side first.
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
};

} // namespace Vantor
