#include "effects/post_processing_chain.h"

#include "graphics/graphics_device.h"
#include "graphics/settings.h"

namespace Vantor {

PostProcessingChain::PostProcessingChain(GraphicsDevice& device, const Settings& settings,
                                         const FullScreenQuad& quad)
    : device(&device), width(device.clientWidth), height(device.clientHeight), quad(quad) {
    setMotionBlur(settings.enableMotionBlur);
    setLensFlare(settings.enableLensFlare);
    setToneMapping(settings.enableToneMapping);
    setBloom(settings.enableBloom);
    setAntialiasing(settings.enableAntialiasing);
}

void PostProcessingChain::setMotionBlur(bool enable) {
    enableMotionBlur = enable;
    motionBlur.reset();
    if (enable)
        motionBlur = std::make_unique<MotionBlur>(*device, width, height, quad);
}

void PostProcessingChain::setLensFlare(bool enable) {
    enableLensFlare = enable;
}

void PostProcessingChain::setToneMapping(bool enable) {
    enableToneMapping = enable;
    toneMapping.reset();
    if (enable)
        toneMapping = std::make_unique<ToneMapping>(*device, width, height, quad);
}

void PostProcessingChain::setBloom(bool enable) {
    enableBloom = enable;
}

void PostProcessingChain::setAntialiasing(bool enable) {
    enableAntialiasing = enable;
    antialiasing.reset();
    if (enable)
        antialiasing = std::make_unique<FXAA>(*device, width, height, quad);
}

void PostProcessingChain::resize(uint32_t newWidth, uint32_t newHeight) {
    width = newWidth;
    height = newHeight;
    if (motionBlur)
        motionBlur->resize(width, height);
    if (toneMapping)
        toneMapping->resize(width, height);
    if (antialiasing)
        antialiasing->resize(width, height);
}

void PostProcessingChain::render(DeviceContext& context, RenderTexture& velocityTarget,
                                 RenderTexture& target, float frameTime) {
    if (motionBlur)
        motionBlur->render(context, velocityTarget, target, frameTime);
    render(context, target);
}

void PostProcessingChain::render(DeviceContext& context, RenderTexture& target) {
    if (toneMapping)
        toneMapping->render(context, target);
    if (antialiasing)
        antialiasing->render(context, target);
}

} // namespace Vantor
