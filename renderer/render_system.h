#pragma once

#include "assets/full_screen_quad.h"
#include "assets/renderable.h"
#include "effects/post_processing_chain.h"
#include "graphics/pass_program.h"
#include "renderer/environment_probes.h"
#include "renderer/g_buffer.h"
#include "renderer/light_pass.h"
#include "renderer/panel_renderer.h"
#include "renderer/render_view.h"
#include "renderer/renderer_constants.h"
#include "renderer/text_overlay.h"
#include "scenes/bounds.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Vantor {

class BaseCamera;
class GraphicsDevice;
class Scene;
struct EntityRecord;
struct Settings;

// "i_anisotropyLevel" as a sampler level: its low 8 bits, 0 taken as 1, above 16 as 16.
uint8_t anisotropyLevelFromSetting(int32_t setting);

// The squared distance from `camera` to the entity as the 32-bit key field of a render queue:
// truncated, clamped to the field.
uint32_t queueDistance(float3 camera, const EntityRecord& entity);

// Orders the queues: deferred and background ascending by key, forward descending.
void sortQueues(RenderQueue& deferredQueue, RenderQueue& backgroundQueue,
                RenderQueue& forwardQueue);

// The CPU side of a view: the scene's renderables whose pass mask meets the view's into
// `candidates`, those in the camera's frustum into `visible`, queued by each renderable with
// its squared camera distance and sorted.
void gatherAndQueue(const RenderView& view, std::vector<EntityRecord*>& candidates,
                    std::vector<EntityRecord*>& visible, RenderQueue& deferredQueue,
                    RenderQueue& backgroundQueue, RenderQueue& forwardQueue);

// The depths along the camera's view between which the entities of `deferredQueue` (positions
// in `visible`) lie: the parts of their bounding boxes inside the frustum.
ViewDepthRange deferredDepthRange(const BaseCamera& camera, const RenderQueue& deferredQueue,
                                  const std::vector<EntityRecord*>& visible);

// Fills the per-view constants from the camera, the render size, the frame time and the
// scene's last environment mip level.
ViewConstants makeViewConstants(const BaseCamera& camera, uint32_t width, uint32_t height,
                                float frameTime, uint32_t environmentMipLevel);

// Renders views: gathers, culls, queues and sorts the renderables of a scene, fills the
// G-buffer, lights it, draws the forward geometry over the lit image and post-processes it.
class Renderer {
public:
    Renderer(GraphicsDevice& device, const Settings& settings);
    virtual ~Renderer() = default;

    void renderView(RenderView& view);
    // The image the last view rendered ended in: what the post-processing chain wrote last, or
    // the view's target itself when no effect ran. Light-pass target 0 before any view and
    // when the last view's image went into its final target instead.
    const RenderTexture& image() const;
    // The last view's image went straight into the view's final target, not into `image()`.
    bool imageInFinalTarget() const { return finalTargetWritten; }
    // Copies `image()` into `renderTargetView` over the renderer's viewport.
    void compositeTo(ID3D11RenderTargetView* renderTargetView);
    void resize(uint32_t newWidth, uint32_t newHeight);
    void forwardPass(const RenderView& view);

    GraphicsDevice* device;
    uint32_t width;
    uint32_t height;
    std::unique_ptr<FullScreenQuad> fullScreenQuad;
    GBuffer gBuffer;
    D3D11_VIEWPORT viewport{};
    LightPass lightPass;
    PostProcessingChain postProcessing;
    PassProgram compositeProgram;
    RenderQueue deferredQueue;
    RenderQueue backgroundQueue;
    RenderQueue forwardQueue;
    std::vector<EntityRecord*> candidates;
    std::vector<EntityRecord*> visible;
    uint8_t anisotropyLevel;
    // Switched off while running, the deferred pass leaves no picture behind: the
    // light-accumulation target, which nothing clears without it, is cleared once.
    void setDeferredRendering(bool on);
    bool deferredEnabled;
    bool forwardEnabled;

private:
    void bindViewConstants(const RenderView& view);
    void bindAnisotropicSampler();
    void geometryPass(const RenderView& view);

    const RenderTexture* lastImage = nullptr;

protected:
    bool finalTargetWritten = false;
    // A target viewport covers exactly the renderer's.
    bool fillsViewport(const D3D11_VIEWPORT& other) const;
    // `image()` onto `target` through the composite program, the target cleared first when a
    // colour is given.
    void composite(ID3D11RenderTargetView* target, const D3D11_VIEWPORT& targetViewport,
                   std::optional<std::array<float, 4>> clearColour);
};

// The frame: the probe faces due this frame, every camera view of the scene, then the composite to
// the back buffer, the text overlay, the panel (when one was queued) and the present.
class RenderSystem : public Renderer {
public:
    RenderSystem(GraphicsDevice& device, const Settings& settings);

    void renderFrame(Scene& scene, float frameTime);
    // The panel renderer, made at the first call: runs that never show a panel load nothing
    // for it.
    PanelRenderer& panelRenderer();
    // Draws `data` over the texts in this frame's present; the queue is empty again after it.
    void queuePanel(const ImDrawData& data) { queuedPanel = &data; }

    EnvironmentProbeRenderer environmentProbes;
    TextOverlay textOverlay;

private:
    void present();

    std::unique_ptr<PanelRenderer> panel;
    const ImDrawData* queuedPanel = nullptr;
};

// The render system for the device: the renderer, the probe renderer, then the text overlay.
std::unique_ptr<RenderSystem> createRenderSystem(GraphicsDevice& device,
                                                 const Settings& rendererSettings);

} // namespace Vantor
