#pragma once

// One frame of a camera's view of a scene through a renderer, composited into a float target of
// the client size and read back, for tests that look at the pixels.

#include "cameras/base_camera.h"
#include "graphics/graphics_device.h"
#include "renderer/render_system.h"
#include "renderer/render_view.h"
#include "support/gpu_support.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Vantor::Testing {

inline std::vector<std::array<float, 4>>
renderAndReadBack(GraphicsDevice& device, Renderer& renderer, BaseCamera& camera, Scene& scene,
                  const RenderTexture& readTarget, uint32_t viewKind) {
    RenderView view;
    view.camera = &camera;
    view.scene = &scene;
    view.gBuffer = &renderer.gBuffer;
    view.target = &renderer.lightPass.target0;
    view.frameTime = 1.0f / 60.0f;
    view.viewKind = viewKind;
    renderer.renderView(view);
    renderer.compositeTo(readTarget.renderTargetView.get());
    ComPtr<ID3D11Resource> resource;
    readTarget.renderTargetView->GetResource(resource.put());
    return readFloatTexture(device.device.get(), device.context.immediateContext.get(),
                            static_cast<ID3D11Texture2D*>(resource.get()));
}

} // namespace Vantor::Testing
