#include "renderer/render_system.h"

#include "app/settings.h"
#include "graphics/graphics_device.h"

namespace Vantor {

RenderSystem::RenderSystem(GraphicsDevice& device, const Settings& settings)
    : textOverlay(device), device(device), settings(settings),
      width(static_cast<uint32_t>(settings.clientWidth)),
      height(static_cast<uint32_t>(settings.clientHeight)) {}

void RenderSystem::renderFrame(Scene&, float) {
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (device.backBufferView) {
        ID3D11RenderTargetView* backBuffer = device.backBufferView.get();
        device.context.immediateContext->ClearRenderTargetView(backBuffer, black);
        device.context.immediateContext->OMSetRenderTargets(1, &backBuffer, nullptr);
    }
    textOverlay.drawQueued();
    device.present();
}

void RenderSystem::resize(uint32_t newWidth, uint32_t newHeight) {
    width = newWidth;
    height = newHeight;
}

} // namespace Vantor
