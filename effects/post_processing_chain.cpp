/*
 * Runs the enabled effects one after another on a view's image, passing the result along through
 * two targets used in turn. An `Images` object made for each render tracks which image is the
 * latest and which target is free; it moves on only after an effect reports that it wrote its
 * output, so a skipped effect leaves no gap. The `render` overloads and `renderInto` share
 * `renderAfterMotionBlur` for all that follows motion blur. The returned image belongs to the
 * chain or is the caller's view target, and a later render may overwrite it.
 */
#include "effects/post_processing_chain.h"

#include "graphics/graphics_device.h"
#include "graphics/settings.h"

namespace Vantor {

class PostProcessingChain::Images {
public:
    Images(const RenderTexture& viewTarget, std::array<RenderTexture, 2>& targets)
        : last(&viewTarget), targets(targets) {}

    ID3D11ShaderResourceView* input() const { return last->shaderResourceView.get(); }
    // Where an effect that only adds light draws: onto the image it reads.
    ID3D11RenderTargetView* inPlace() const { return last->renderTargetView.get(); }
    // This is never the image being read, as long as the view target is not one of the two: after
    // one advance the latest is target 0 and this gives target 1, after two the reverse.
    RenderTexture& output() { return targets[written % 2]; }
    // The output was written: the next effect reads it and writes the other target.
    void advance() {
        // The pointer must be taken before the count goes up; afterwards `output` would name the
        // target that has not been written.
        last = &output();
        ++written;
    }
    const RenderTexture& lastWritten() const { return *last; }

private:
    const RenderTexture* last;
    std::array<RenderTexture, 2>& targets;
    uint32_t written = 0;
};

PostProcessingChain::PostProcessingChain(GraphicsDevice& device, const Settings& settings,
                                         const FullScreenQuad& quad)
    : device(&device), width(device.clientWidth), height(device.clientHeight), quad(quad) {
    // The setters create effects at the current `width` and `height`, so those are initialised
    // before this body runs.
    setMotionBlur(settings.enableMotionBlur);
    setLensFlare(settings.enableLensFlare);
    setToneMapping(settings.enableToneMapping);
    setBloom(settings.enableBloom);
    setAntialiasing(settings.enableAntialiasing);
    createTargets();
}

void PostProcessingChain::setMotionBlur(bool enable) {
    enableMotionBlur = enable;
    // The old effect is destroyed before its replacement is built, so their resources do not
    // overlap. Enabling an effect that already exists therefore rebuilds it, and values changed on
    // the old object are lost. The other setters work the same way.
    motionBlur.reset();
    if (enable)
        motionBlur = std::make_unique<MotionBlur>(*device, width, height, quad);
}

void PostProcessingChain::setLensFlare(bool enable) {
    enableLensFlare = enable;
    lensFlare.reset();
    if (enable)
        lensFlare = std::make_unique<LensFlare>(*device, width, height, quad);
}

void PostProcessingChain::setToneMapping(bool enable) {
    enableToneMapping = enable;
    toneMapping.reset();
    if (enable)
        toneMapping = std::make_unique<ToneMapping>(*device, width, height, quad);
}

void PostProcessingChain::setBloom(bool enable) {
    enableBloom = enable;
    bloom.reset();
    if (enable)
        bloom = std::make_unique<Bloom>(*device, width, height, quad);
}

void PostProcessingChain::setAntialiasing(bool enable) {
    enableAntialiasing = enable;
    antialiasing.reset();
    if (enable)
        antialiasing = std::make_unique<FXAA>(*device, width, height, quad);
}

void PostProcessingChain::createTargets() {
    for (RenderTexture& target : effectTargets) {
        // Releases the old texture before the new one is allocated.
        target = RenderTexture();
        target = RenderTexture(*device, width, height, DXGI_FORMAT_R16G16B16A16_FLOAT);
    }
}

void PostProcessingChain::resize(uint32_t newWidth, uint32_t newHeight) {
    width = newWidth;
    height = newHeight;
    createTargets();
    if (motionBlur)
        motionBlur->resize(width, height);
    if (lensFlare)
        lensFlare->resize(width, height);
    if (toneMapping)
        toneMapping->resize(width, height);
    if (bloom)
        bloom->resize(width, height);
    if (antialiasing)
        antialiasing->resize(width, height);
}

const RenderTexture& PostProcessingChain::render(DeviceContext& context,
                                                 const RenderTexture& velocityTarget,
                                                 const RenderTexture& viewTarget, float frameTime) {
    // The result can be dereferenced because `renderInto` returns null only when it was given a
    // final target.
    return *renderInto(context, velocityTarget, viewTarget, frameTime, nullptr);
}

const RenderTexture& PostProcessingChain::render(DeviceContext& context,
                                                 const RenderTexture& viewTarget) {
    Images images(viewTarget, effectTargets);
    return *renderAfterMotionBlur(context, images, nullptr);
}

const RenderTexture* PostProcessingChain::renderInto(DeviceContext& context,
                                                     const RenderTexture& velocityTarget,
                                                     const RenderTexture& viewTarget,
                                                     float frameTime,
                                                     ID3D11RenderTargetView* finalTarget) {
    Images images(viewTarget, effectTargets);
    // When the blur reports false the images do not advance, so the next effect still reads the
    // view target and the first chain target stays free.
    if (motionBlur &&
        motionBlur->render(context, velocityTarget, images.input(), images.output(), frameTime))
        images.advance();
    return renderAfterMotionBlur(context, images, finalTarget);
}

// With every effect running and no final target, motion blur writes target 0, the flare is added
// to it, tone mapping reads it and writes target 1, bloom is added to that, and FXAA reads target
// 1 and writes target 0.
const RenderTexture*
PostProcessingChain::renderAfterMotionBlur(DeviceContext& context, Images& images,
                                           ID3D11RenderTargetView* finalTarget) {
    // An effect that cannot run (a shader of it or a target is missing) is left out of the
    // chain.
    if (lensFlare)
        lensFlare->render(context, images.input(), images.inPlace());
    // Bloom changes the image between the two, so FXAA then measures the luma itself.
    ID3D11RenderTargetView* luma = antialiasing && !bloom ? antialiasing->lumaOutput() : nullptr;
    // Stays false when tone mapping is absent or fails, so FXAA is not told to rely on a luma
    // image that was not written in this render.
    bool lumaWritten = false;
    if (toneMapping && toneMapping->render(context, images.input(), images.output(), luma)) {
        images.advance();
        lumaWritten = luma != nullptr;
    }
    if (bloom)
        bloom->render(context, images.input(), images.inPlace());
    if (antialiasing) {
        ID3D11RenderTargetView* target =
            finalTarget ? finalTarget : images.output().renderTargetView.get();
        // If the filter fails, nothing is reported as written to `finalTarget`: the caller gets
        // the latest image instead of null and has to bring it there itself.
        if (antialiasing->render(context, images.input(), target, lumaWritten)) {
            if (finalTarget)
                return nullptr;
            images.advance();
        }
    }
    // When no effect advanced the images this is the view target, possibly with flare or bloom
    // already added to it.
    return &images.lastWritten();
}

} // namespace Vantor
