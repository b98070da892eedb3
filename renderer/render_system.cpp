/*
 * Takes a scene through to the presented back buffer. For each camera, renderView fills and sorts
 * three queues, draws the deferred one into the G-buffer, lights it, draws the forward geometry
 * when enabled and post-processes the result; present then composites that image unless it already
 * went into the back buffer. Queue entries name entities by position in the shared visible list,
 * so gathering comes first and the list must not change until the passes are done. The views of a
 * frame share one G-buffer and light target.
 */
#include "renderer/render_system.h"

#include "cameras/base_camera.h"
#include "effects/full_screen_pass.h"
#include "entities/entity_manager.h"
#include "graphics/graphics_device.h"
#include "graphics/render_pass.h"
#include "graphics/render_state_presets.h"
#include "graphics/settings.h"
#include "renderer/light_space.h"
#include "scenes/bounds.h"
#include "scenes/scene.h"
#include "simulation/math_functions.h"

#include <algorithm>
#include <limits>

namespace Vantor {

namespace Presets = RenderStatePresets;

uint8_t anisotropyLevelFromSetting(int32_t setting) {
    // The mask comes before the clamp, so only the low byte counts: 256 gives 0 and ends as 1,
    // while -1 gives 255 and ends as 16. The result is never 0, which bindAnisotropicSampler needs
    // when it subtracts 1 for its table index.
    const uint8_t level = static_cast<uint8_t>(setting & 0xFF);
    return std::clamp<uint8_t>(level, 1, 16);
}

void sortQueues(RenderQueue& deferredQueue, RenderQueue& backgroundQueue,
                RenderQueue& forwardQueue) {
    const auto ascending = [](const QueueEntry& a, const QueueEntry& b) { return a.key < b.key; };
    const auto descending = [](const QueueEntry& a, const QueueEntry& b) { return b.key < a.key; };
    std::sort(deferredQueue.begin(), deferredQueue.end(), ascending);
    std::sort(backgroundQueue.begin(), backgroundQueue.end(), ascending);
    std::sort(forwardQueue.begin(), forwardQueue.end(), descending);
}

ViewConstants makeViewConstants(const BaseCamera& camera, uint32_t width, uint32_t height,
                                float frameTime, uint32_t environmentMipLevel) {
    ViewConstants constants;
    constants.inverseView = camera.inverseView;
    constants.inverseProjection = camera.inverseProjection;
    constants.textureProjection = multiply4x4(clipToTexture(), camera.projection);
    // With these two, the depth-buffer value for view depth z is depthScale + depthOffset / z, so
    // a shader can recover z as depthOffset / (depth - depthScale). Near 1 and far 5 give 1.25 and
    // -1.25: z = 1 maps to 0 and z = 5 to 1. The planes must differ.
    constants.depthScale = camera.farZ / (camera.farZ - camera.nearZ);
    constants.depthOffset = -camera.nearZ * camera.farZ / (camera.farZ - camera.nearZ);
    constants.inverseWidth = 1.0f / float(width);
    constants.inverseHeight = 1.0f / float(height);
    constants.cameraPosition = camera.position;
    constants.frameTime = frameTime;
    constants.environmentMipLevel = environmentMipLevel;
    constants.verticalFieldOfView = camera.verticalFov;
    return constants;
}

namespace {

constexpr std::array<float, 4> opaqueBlack = {0.0f, 0.0f, 0.0f, 1.0f};

PassProgram buildCompositeProgram(GraphicsDevice& device) {
    VertexShaderEntry* vertex = device.shaders.getVertexShader(PassthroughVertexShader::position);
    PixelShaderEntry* pixel =
        device.shaders.getPixelShader("Shaders/Core/Passthrough/Pixel/PosHLoadTex_PS.cso");
    return PassProgram(vertex ? vertex->shader.get() : nullptr,
                       pixel ? pixel->shader.get() : nullptr,
                       device.rasterizerStates.get(Presets::CullBack));
}

void bindAllStages(ID3D11DeviceContext* immediate, uint32_t slot, ID3D11Buffer* buffer) {
    immediate->VSSetConstantBuffers(slot, 1, &buffer);
    immediate->HSSetConstantBuffers(slot, 1, &buffer);
    immediate->DSSetConstantBuffers(slot, 1, &buffer);
    immediate->GSSetConstantBuffers(slot, 1, &buffer);
    immediate->PSSetConstantBuffers(slot, 1, &buffer);
}

} // namespace

uint32_t queueDistance(float3 camera, const EntityRecord& entity) {
    float3 position;
    if (const auto* transform = componentOf<TransformComponent>(entity))
        position = translationOf(transform->world);
    const float dx = camera.x - position.x, dy = camera.y - position.y, dz = camera.z - position.z;
    // Widened to double before multiplying, so the squares cannot overflow a float. An offset of
    // (3, 4, 0) gives 25; 65536 along one axis gives 2^32, one above the 32-bit limit, and is
    // clamped.
    const double squared = double(dx) * dx + double(dy) * dy + double(dz) * dz;
    // A negated less-than, so that NaN lands here too: NaN > 0 is false and gives 0, while a too
    // large or infinite distance gives the maximum. The cast below would be undefined for these
    // values.
    if (!(squared < double(std::numeric_limits<uint32_t>::max())))
        return squared > 0.0 ? std::numeric_limits<uint32_t>::max() : 0;
    return static_cast<uint32_t>(squared);
}

void gatherAndQueue(const RenderView& view, std::vector<EntityRecord*>& candidates,
                    std::vector<EntityRecord*>& visible, RenderQueue& deferredQueue,
                    RenderQueue& backgroundQueue, RenderQueue& forwardQueue) {
    candidates.clear();
    visible.clear();
    for (EntityRecord* entity : view.scene->renderSet.members) {
        const auto* render = componentOf<RenderComponent>(*entity);
        if (render && (render->passMask & view.passMask) != 0)
            candidates.push_back(entity);
    }
    cullEntities(*view.camera, candidates, visible);

    deferredQueue.clear();
    backgroundQueue.clear();
    forwardQueue.clear();
    // i is the entity's position in visible, handed to the renderable for its queue entries; the
    // passes use it to find the entity again. Sorting moves the entries but not visible, so the
    // indexes stay right.
    for (uint32_t i = 0; i < visible.size(); ++i) {
        const auto* render = componentOf<RenderComponent>(*visible[i]);
        if (!render || !render->renderable)
            continue;
        render->renderable->enqueue(deferredQueue, backgroundQueue, forwardQueue,
                                    queueDistance(view.camera->position, *visible[i]), i);
    }
    sortQueues(deferredQueue, backgroundQueue, forwardQueue);
}

ViewDepthRange deferredDepthRange(const BaseCamera& camera, const RenderQueue& deferredQueue,
                                  const std::vector<EntityRecord*>& visible) {
    ViewDepthRange range;
    // Runs over the deferred queue and not over visible, since only what is drawn into the
    // G-buffer may bound its depths. An empty queue leaves the range as it was constructed.
    for (const QueueEntry& entry : deferredQueue)
        range.include(visibleDepthRange(camera, *visible[entry.index]));
    return range;
}

// Members are initialised in the order the class declares them, not the order written here: width
// and height must precede the G-buffer and viewport, and the quad must precede the light pass and
// the post-processing chain, which are handed it.
Renderer::Renderer(GraphicsDevice& device, const Settings& settings)
    : device(&device), width(device.clientWidth), height(device.clientHeight),
      fullScreenQuad(std::make_unique<FullScreenQuad>(device)),
      gBuffer(device, width, height), viewport{0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f},
      lightPass(device, settings, width, height, *fullScreenQuad),
      postProcessing(device, settings, *fullScreenQuad),
      compositeProgram(buildCompositeProgram(device)),
      anisotropyLevel(anisotropyLevelFromSetting(settings.anisotropyLevel)),
      deferredEnabled(settings.enableDeferredRendering),
      forwardEnabled(settings.enableForwardRendering) {}

void Renderer::bindViewConstants(const RenderView& view) {
    ConstantBuffer<ViewConstants>& constants = device->constantBuffer<ViewConstants>();
    constants.data = makeViewConstants(*view.camera, width, height, view.frameTime,
                                       view.scene->environmentMapMaxMip);
    constants.update(device->context);
    bindAllStages(device->context.immediateContext.get(), VIEW_CONSTANTS_SLOT,
                  constants.buffer.get());
}

void Renderer::bindAnisotropicSampler() {
    ID3D11SamplerState* sampler =
        device->samplerStates.get(Presets::AnisotropicWrapByLevel[anisotropyLevel - 1]);
    for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Hull, ShaderStage::Domain,
                              ShaderStage::Geometry, ShaderStage::Pixel})
        device->context.setSampler(stage, MATERIAL_SAMPLER_SLOT, sampler);
}

// The G-buffer with the light-accumulation target as target 4 (emissive colour goes there);
// without the deferred pass that one is left unbound and uncleared and nothing is drawn.
void Renderer::geometryPass(const RenderView& view) {
    DeviceContext& context = device->context;
    ID3D11RenderTargetView* lightAccumulation =
        deferredEnabled ? lightPass.lightAccumulationTarget().renderTargetView.get() : nullptr;
    RenderPass pass(
        context,
        {.name = "geometry",
         .targets = {gBuffer.target0.renderTargetView.get(), gBuffer.target1.renderTargetView.get(),
                     gBuffer.target2.renderTargetView.get(), gBuffer.target3.renderTargetView.get(),
                     lightAccumulation},
         .depth = gBuffer.depth.depthStencilView.get(),
         .viewport = gBuffer.viewport,
         .clearColour = transparentBlack,
         .clearDepth = 1.0f});
    // The pass is open by now with its clear values, so leaving here skips only the draws.
    if (!deferredEnabled)
        return;
    for (const QueueEntry& entry : deferredQueue) {
        EntityRecord& entity = *visible[entry.index];
        // No null checks: gatherAndQueue queues only entities that have a render component with a
        // renderable. The forward passes rely on the same.
        componentOf<RenderComponent>(entity)->renderable->renderGBuffer(context, entity, view);
    }
}

// The background first (the sky: its passes are its own), then the transparent geometry.
void Renderer::forwardPass(const RenderView& view) {
    DeviceContext& context = device->context;
    for (const QueueEntry& entry : backgroundQueue) {
        EntityRecord& entity = *visible[entry.index];
        componentOf<RenderComponent>(entity)->renderable->renderBackground(context, entity, view);
    }
    // No clear values are given: the geometry goes over the lit image, with the depth the G-buffer
    // already holds, and has the velocity target bound beside the colour because post-processing
    // takes it next.
    RenderPass pass(context, {.name = "forward",
                              .targets = {view.target->renderTargetView.get(),
                                          view.gBuffer->velocityTarget().renderTargetView.get()},
                              .depth = view.gBuffer->depth.depthStencilView.get(),
                              .viewport = viewport});
    for (const QueueEntry& entry : forwardQueue) {
        EntityRecord& entity = *visible[entry.index];
        componentOf<RenderComponent>(entity)->renderable->renderForward(context, entity, view);
    }
}

void Renderer::setDeferredRendering(bool on) {
    if (deferredEnabled && !on)
        device->context.immediateContext->ClearRenderTargetView(
            lightPass.lightAccumulationTarget().renderTargetView.get(), transparentBlack.data());
    deferredEnabled = on;
}

void Renderer::renderView(RenderView& view) {
    bindViewConstants(view);
    bindAnisotropicSampler();
    gatherAndQueue(view, candidates, visible, deferredQueue, backgroundQueue, forwardQueue);
    // Worked out after culling and stored in the view before the geometry and light passes, which
    // receive the view. Depths set by the caller are overwritten.
    const ViewDepthRange depths = deferredDepthRange(*view.camera, deferredQueue, visible);
    view.geometryNearestDepth = depths.nearest;
    view.geometryFarthestDepth = depths.farthest;
    geometryPass(view);
    lightPass.render(view, *view.gBuffer);
    if (forwardEnabled)
        forwardPass(view);
    lastImage = postProcessing.renderInto(device->context, view.gBuffer->velocityTarget(),
                                          *view.target, view.frameTime, view.finalTarget);
    finalTargetWritten = !lastImage;
    // The queues keep their entries until the next gather, but after this their indexes have no
    // entities behind them, so the draw passes belong before it.
    candidates.clear();
    visible.clear();
}

const RenderTexture& Renderer::image() const {
    return lastImage ? *lastImage : lightPass.target0;
}

bool Renderer::fillsViewport(const D3D11_VIEWPORT& other) const {
    // Position and size are compared exactly, the depth range not at all. A 1280 x 720 renderer
    // against a 1920 x 1080 viewport gives false, so renderFrame sets no final target and the
    // image is composited.
    return other.TopLeftX == viewport.TopLeftX && other.TopLeftY == viewport.TopLeftY &&
           other.Width == viewport.Width && other.Height == viewport.Height;
}

void Renderer::composite(ID3D11RenderTargetView* target, const D3D11_VIEWPORT& targetViewport,
                         std::optional<std::array<float, 4>> clearColour) {
    DeviceContext& context = device->context;
    // A clear covers the whole target, not just the viewport, so a colour also fills any border
    // around the image; std::nullopt keeps what the target holds there.
    RenderPass pass(context, {.name = "composite",
                              .targets = {target},
                              .viewport = targetViewport,
                              .clearColour = clearColour});
    pass.read(FIRST_INPUT_SLOT, {image().shaderResourceView.get()});
    context.applyProgram(compositeProgram);
    fullScreenQuad->bindAndDraw(context);
}

void Renderer::compositeTo(ID3D11RenderTargetView* renderTargetView) {
    composite(renderTargetView, viewport, std::nullopt);
}

void Renderer::resize(uint32_t newWidth, uint32_t newHeight) {
    width = newWidth;
    height = newHeight;
    // Assigned into the existing member, so the G-buffer's address stays the same. It, the
    // viewport, the light pass and the chain must change size together, since one view uses them
    // all.
    gBuffer = GBuffer(*device, width, height);
    viewport = {0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
    lightPass.resize(width, height);
    postProcessing.resize(width, height);
}

RenderSystem::RenderSystem(GraphicsDevice& device, const Settings& settings)
    : Renderer(device, settings), environmentProbes(device, settings), textOverlay(device) {}

std::unique_ptr<RenderSystem> createRenderSystem(GraphicsDevice& device,
                                                 const Settings& rendererSettings) {
    return std::make_unique<RenderSystem>(device, rendererSettings);
}

// The last camera's image is the one presented: the last effect may write it straight into the
// back buffer when that has the view's size, which spares the composite.
void RenderSystem::renderFrame(Scene& scene, float frameTime) {
    environmentProbes.updateProbes(scene, frameTime);
    // Needed for a scene without cameras: renderView then never runs, and a true left from the
    // previous frame would make present skip the composite.
    finalTargetWritten = false;
    for (BaseCamera* camera : scene.cameras) {
        RenderView view;
        view.camera = camera;
        view.scene = &scene;
        view.gBuffer = &gBuffer;
        view.target = &lightPass.target0;
        view.frameTime = frameTime;
        if (camera == scene.cameras.back() && fillsViewport(device->viewport))
            view.finalTarget = device->backBufferView.get();
        renderView(view);
    }
    present();
}

PanelRenderer& RenderSystem::panelRenderer() {
    if (!panel)
        panel = std::make_unique<PanelRenderer>(*device);
    return *panel;
}

// Composite, then the texts over the image, the panel over the texts, then the screenshot and
// the present.
void RenderSystem::present() {
    ID3D11RenderTargetView* backBuffer = device->backBufferView.get();
    // Compositing after a direct write would clear the back buffer to black and replace the
    // finished image with image(), which then falls back to light-pass target 0.
    if (!imageInFinalTarget())
        composite(backBuffer, device->viewport, opaqueBlack);
    {
        RenderPass text(device->context,
                        {.name = "text", .targets = {backBuffer}, .viewport = device->viewport});
        textOverlay.drawQueuedText();
    }
    // A panel queued before panelRenderer() was ever called is dropped, since queuePanel does not
    // create the renderer.
    if (queuedPanel && panel) {
        RenderPass panelPass(
            device->context,
            {.name = "panel", .targets = {backBuffer}, .viewport = device->viewport});
        panel->draw(*queuedPanel);
    }
    // Only the pointer was stored, so the draw data must live until this point; resetting it keeps
    // the next frame from drawing old data.
    queuedPanel = nullptr;
    device->present();
}

} // namespace Vantor
