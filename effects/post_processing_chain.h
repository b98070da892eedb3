#pragma once

#include "effects/bloom.h"
#include "effects/full_screen_pass.h"
#include "effects/fxaa.h"
#include "effects/lens_flare.h"
#include "effects/motion_blur.h"
#include "effects/tone_mapping.h"
#include "graphics/render_targets.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Vantor {

class DeviceContext;
class GraphicsDevice;
struct Settings;

// The full-screen effects that run, in a fixed order, on a view's light-accumulation target
// once it is lit and drawn: motion blur, lens flare, tone mapping, bloom and FXAA. Each effect
// exists exactly when its switch was set in the settings the chain was built from.
//
// Each effect reads one image and writes another: the first reads the view target, and each
// writes into one of the chain's two targets in turn, which the next one reads. Lens flare and
// bloom only add light: they add it onto the image they read, which stays the latest image (the
// view target itself when they run first). When tone mapping is followed by FXAA directly, it
// writes FXAA's luma as well, so the filter needs no luma pass of its own.
class PostProcessingChain {
public:
    PostProcessingChain(GraphicsDevice& device, const Settings& settings,
                        const FullScreenQuad& quad);

    void setMotionBlur(bool enable);
    void setLensFlare(bool enable);
    void setToneMapping(bool enable);
    void setBloom(bool enable);
    void setAntialiasing(bool enable);

    // Rebuilds the chain's targets and the size-dependent targets of every existing effect.
    void resize(uint32_t width, uint32_t height);
    // Runs the existing effects on `viewTarget` and returns the image written last: one of the
    // chain's targets, or `viewTarget` itself when no effect ran. Motion blur and lens flare
    // belong before tone mapping, on linear values; bloom and FXAA after it. Motion blur reads
    // the screen-space velocity in `velocityTarget` (G-buffer target 3) and scales it by the
    // frame time in seconds.
    const RenderTexture& render(DeviceContext& context, const RenderTexture& velocityTarget,
                                const RenderTexture& viewTarget, float frameTime);
    // The same without motion data: motion blur, if it exists, is left out.
    const RenderTexture& render(DeviceContext& context, const RenderTexture& viewTarget);
    // As the first `render`, but when FXAA runs it filters straight into `finalTarget` (a target
    // of the chain's size, such as the back buffer) and the result is null; otherwise the image
    // written last. A null `finalTarget` keeps every image in the chain.
    const RenderTexture* renderInto(DeviceContext& context, const RenderTexture& velocityTarget,
                                    const RenderTexture& viewTarget, float frameTime,
                                    ID3D11RenderTargetView* finalTarget);

    GraphicsDevice* device;
    std::unique_ptr<MotionBlur> motionBlur;
    std::unique_ptr<LensFlare> lensFlare;
    std::unique_ptr<ToneMapping> toneMapping;
    std::unique_ptr<Bloom> bloom;
    std::unique_ptr<FXAA> antialiasing;
    // View-sized, in the view target's format; the effects write them in turn, starting with
    // the first.
    std::array<RenderTexture, 2> effectTargets;
    uint32_t width;
    uint32_t height;
    bool enableMotionBlur = false;
    bool enableLensFlare = false;
    bool enableToneMapping = false;
    bool enableBloom = false;
    bool enableAntialiasing = false;

private:
    // The image the next effect reads and the target it writes.
    class Images;

    const RenderTexture* renderAfterMotionBlur(DeviceContext& context, Images& images,
                                               ID3D11RenderTargetView* finalTarget);
    void createTargets();

    const FullScreenQuad& quad;
};

} // namespace Vantor
