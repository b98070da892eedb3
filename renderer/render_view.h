#pragma once

#include "entities/components.h"

#include <cstdint>
#include <limits>

namespace Vantor {

class BaseCamera;
class Scene;
class GBuffer;
class RenderTexture;
} // namespace Vantor

class ID3D11RenderTargetView;

namespace Vantor {

// One view for the renderer: a camera's view of a scene into a target.
struct RenderView {
    // View kinds.
    static constexpr uint32_t cameraView = 1;
    static constexpr uint32_t probeFaceView = 16;

    BaseCamera* camera = nullptr;
    Scene* scene = nullptr;
    GBuffer* gBuffer = nullptr;
    RenderTexture* target = nullptr;
    // Where the last effect may write the finished image instead of a target of its own: the
    // back buffer of a frame, the view's size. Null keeps the image in the renderer.
    ID3D11RenderTargetView* finalTarget = nullptr;
    float frameTime = 0.0f;
    // The depths along the view between which the G-buffer's geometry lies: no pixel of it is
    // nearer or farther. 0 to infinity when unknown.
    float geometryNearestDepth = 0.0f;
    float geometryFarthestDepth = std::numeric_limits<float>::infinity();
    uint32_t viewKind = cameraView;
    uint32_t passMask = PassMask::cameraView;
};

} // namespace Vantor
