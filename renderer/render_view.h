#pragma once

#include <cstdint>

namespace Vantor {

class BaseCamera;
class Scene;
class GBuffer;
class RenderTexture;

// One view for the renderer: a camera's view of a scene into a target.
struct RenderView {
    static constexpr uint32_t cameraView = 1;
    static constexpr uint32_t probeFaceView = 16;
    static constexpr uint32_t cameraPassMask = 273;

    BaseCamera* camera = nullptr;
    Scene* scene = nullptr;
    GBuffer* gBuffer = nullptr;
    RenderTexture* target = nullptr;
    float frameTime = 0.0f;
    uint32_t viewKind = cameraView;
    uint32_t passMask = cameraPassMask;
};

} // namespace Vantor
