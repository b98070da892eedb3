/*
 * Captures the scene into cube maps around fixed points, a few faces per frame, and chooses which
 * of those captures light a given position. New or invalidated probes carry a bit per face still
 * to be drawn; the scheduler hands out these faces within the frame's budget, and the renderer
 * draws each one and builds the mip chain after the last. For lookups, global probes compete by
 * distance, while local probes have an oriented box and are culled, sorted and then blended by how
 * deep the position lies in it.
 */
#include "renderer/environment_probes.h"

#include "entities/components.h"
#include "graphics/graphics_device.h"
#include "graphics/render_pass.h"
#include "graphics/settings.h"
#include "platform/math/bounding_volumes.h"
#include "platform/math/quaternion.h"
#include "renderer/light_space.h"
#include "renderer/render_system.h"
#include "renderer/render_view.h"
#include "scenes/scene.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace Vantor {

namespace {

constexpr float faceNear = 0.1f;
constexpr float sqrt3 = std::numbers::sqrt3_v<float>;

float squaredDistance(float3 a, float3 b) {
    const float3 d = a - b;
    return dot(d, d);
}

} // namespace

void EnvironmentProbe::setFalloff(float value) {
    falloff = std::clamp(value, 0.0f, 1.0f);
}

// Undoes the box's translation, rotation and scale, so that its faces lie at -1 and 1 on each
// axis. The extents must not be zero.
float3 EnvironmentProbe::boxLocal(float3 worldPosition) const {
    const float3 p = quaternionRotateInverse(worldPosition - boxCentre, boxOrientation);
    return {p.x / boxExtents.x, p.y / boxExtents.y, p.z / boxExtents.z};
}

// Zero or less in the inner part of the box, rising to 1 where the largest local coordinate
// reaches sqrt3, which is outside the box's faces. With falloff 0.5 the inner part ends at 0.866,
// and a point on a face gets (1 - 0.866) / 0.866 = 0.155. The floor on the span avoids a division
// by zero at falloff 1.
float EnvironmentProbe::influence(float3 position) const {
    const float3 p = boxLocal(position);
    const float inner = sqrt3 * falloff;
    const float span = std::max(sqrt3 - inner, 1e-6f);
    const float deepest = std::max({std::abs(p.x), std::abs(p.y), std::abs(p.z)});
    return (deepest - inner) / span;
}

// The columns are the rotated half-axes and the centre, so this maps the cube from -1 to 1 onto
// the box, the reverse of boxLocal.
Matrix4x4 EnvironmentProbe::boxToWorld() const {
    const float3 x = quaternionRotate({boxExtents.x, 0, 0}, boxOrientation);
    const float3 y = quaternionRotate({0, boxExtents.y, 0}, boxOrientation);
    const float3 z = quaternionRotate({0, 0, boxExtents.z}, boxOrientation);
    return {{{x.x, y.x, z.x, boxCentre.x},
             {x.y, y.y, z.y, boxCentre.y},
             {x.z, y.z, z.z, boxCentre.z},
             {0, 0, 0, 1}}};
}

std::vector<float> probeBlendWeights(const std::vector<float>& influences) {
    const size_t n = influences.size();
    if (n < 2)
        return std::vector<float>(n, 1.0f);
    float s = 0.0f, t = 0.0f;
    for (float d : influences) {
        s += d;
        t += 1.0f - d;
    }
    std::vector<float> weights;
    float sum = 0.0f;
    for (float d : influences) {
        // The terms 1 - d / s add up to n - 1, hence the divisor. When every influence is zero the
        // probes share equally.
        const float nearness = s > 0.0f ? (1.0f - d / s) / float(n - 1) : 1.0f / float(n);
        // Every probe at its box's edge (T = 0): the second factor is even for all of them.
        const float depth = t > 0.0f ? (1.0f - d) / t : 1.0f;
        weights.push_back(nearness * depth);
        sum += weights.back();
    }
    if (sum == 0.0f)
        sum = 1.0f;
    for (float& w : weights)
        w /= sum;
    return weights;
}

// The last mip is the one of a single texel: a resolution of 64 has bit width 7, so level 6. The
// initialiser reads resolution, which must therefore be declared before lastMipLevel.
ProbeSet::ProbeSet(GraphicsDevice* device, int32_t environmentMapDimensions)
    : resolution(environmentMapResolution(environmentMapDimensions)),
      lastMipLevel(std::bit_width(resolution) - 1), device(device) {}

// The returned reference points into the probes vector and may dangle after the next probe is
// added. Without a device no cube is created, but the cameras and dirty bits are still set up.
EnvironmentProbe& ProbeSet::addProbe(float3 position, float captureRange) {
    EnvironmentProbe& probe = probes.emplace_back();
    probe.capture = std::make_unique<ProbeCapture>();
    if (device)
        probe.capture->cube = RenderTextureCube(*device, resolution, true);
    probe.capture->position = position;
    probe.capture->captureRange = captureRange;
    probe.position = position;
    probe.captureRange = captureRange;
    probe.faceViewport = {0.0f, 0.0f, float(resolution), float(resolution), 0.0f, 1.0f};
    for (uint32_t face = 0; face < 6; ++face) {
        BaseCamera& camera = probe.faceCameras[face];
        // A right angle with a square aspect makes the six views meet at their edges without gaps
        // or overlap.
        camera.setProjection(std::numbers::pi_v<float> / 2, 1.0f, 1.0f, faceNear, captureRange);
        camera.lookAt(position, position + cubeFaces[face].look, cubeFaces[face].up);
        camera.update();
    }
    probe.dirtyFaces = EnvironmentProbe::allFaces;
    count = uint32_t(probes.size());
    return probe;
}

EnvironmentProbe& ProbeSet::addGlobalProbe(float3 position) {
    EnvironmentProbe& probe = addProbe(position, globalCaptureRange);
    probe.probeType = ProbeType::Global;
    probe.passMask = PassMask::allProbes;
    return probe;
}

EnvironmentProbe& ProbeSet::addLocalProbe(float3 position, float captureRange, float3 boxCentre,
                                          float3 boxExtents, float yaw) {
    EnvironmentProbe& probe = addProbe(position, captureRange);
    probe.probeType = ProbeType::Local;
    probe.passMask = PassMask::allProbes | PassMask::localProbes;
    probe.boxCentre = boxCentre;
    probe.boxExtents = boxExtents;
    // A quaternion holds half the rotation angle: this turns the box by yaw radians about the y
    // axis.
    probe.boxOrientation = {0.0f, std::sin(yaw / 2), 0.0f, std::cos(yaw / 2)};
    probe.setFalloff(0.0f);
    return probe;
}

// Each cube keeps its old contents, and captured its value, until the scheduler reaches the faces
// again.
void ProbeSet::markAllDirty() {
    for (EnvironmentProbe& probe : probes)
        probe.dirtyFaces = EnvironmentProbe::allFaces;
}

const EnvironmentProbe* ProbeSet::nearestGlobalProbe(float3 position) const {
    const EnvironmentProbe* nearest = nullptr;
    float best = std::numeric_limits<float>::max();
    for (const EnvironmentProbe& probe : probes) {
        if (probe.probeType != ProbeType::Global)
            continue;
        const float distance = squaredDistance(probe.position, position);
        // The null test accepts the first global probe even if its squared distance overflows to
        // infinity. On a tie the earlier probe stays.
        if (!nearest || distance < best) {
            nearest = &probe;
            best = distance;
        }
    }
    return nearest;
}

// Among the local boxes that contain the position, the one with the nearest centre wins; falloff
// plays no part here. Outside them all it falls back to the nearest global probe, so the result is
// null when there is none.
const EnvironmentProbe* ProbeSet::probeForPosition(float3 position) const {
    const EnvironmentProbe* found = nullptr;
    float best = std::numeric_limits<float>::max();
    for (const EnvironmentProbe& probe : probes) {
        if (probe.probeType != ProbeType::Local)
            continue;
        // Comparing centres first spares the rotation for a box that could not win anyway.
        const float distance = squaredDistance(probe.boxCentre, position);
        if (distance >= best)
            continue;
        const float3 p = quaternionRotateInverse(position - probe.boxCentre, probe.boxOrientation);
        if (std::abs(p.x) <= probe.boxExtents.x && std::abs(p.y) <= probe.boxExtents.y &&
            std::abs(p.z) <= probe.boxExtents.z) {
            found = &probe;
            best = distance;
        }
    }
    return found ? found : nearestGlobalProbe(position);
}

std::vector<const EnvironmentProbe*> ProbeSet::selectLocalProbes(const BaseCamera& camera) const {
    std::vector<const EnvironmentProbe*> selected;
    for (const EnvironmentProbe& probe : probes) {
        if (probe.probeType != ProbeType::Local)
            continue;
        const BoundingOrientedBox box{probe.boxCentre, probe.boxExtents, probe.boxOrientation};
        if (camera.worldFrustum.Intersects(box))
            selected.push_back(&probe);
    }
    // Sorting comes before the cut so that the nearest probes survive it. Being stable, it keeps
    // equally distant probes in the order they were added.
    std::stable_sort(selected.begin(), selected.end(),
                     [&](const EnvironmentProbe* a, const EnvironmentProbe* b) {
                         return squaredDistance(a->boxCentre, camera.position) <
                                squaredDistance(b->boxCentre, camera.position);
                     });
    if (selected.size() > maxSelectedProbes)
        selected.resize(maxSelectedProbes);
    return selected;
}

// A position in the inner part of a box takes that probe alone, dropping any gathered so far;
// since the first such probe ends the loop, the order of `selected` decides between overlapping
// boxes. Influences above 1 are out of reach and are left out, so the result can be empty.
std::vector<WeightedProbe>
ProbeSet::blendLocalProbes(const std::vector<const EnvironmentProbe*>& selected,
                           float3 position) const {
    std::vector<WeightedProbe> kept;
    std::vector<float> influences;
    for (const EnvironmentProbe* probe : selected) {
        const float influence = probe->influence(position);
        if (influence <= 0.0f)
            return {{probe, 1.0f}};
        if (influence > 1.0f)
            continue;
        kept.push_back({probe, 0.0f});
        influences.push_back(influence);
    }
    const std::vector<float> weights = probeBlendWeights(influences);
    for (size_t i = 0; i < kept.size(); ++i)
        kept[i].weight = weights[i];
    return kept;
}

// Finishes one probe before starting the next: with 4 faces per frame and two new probes, the
// first call returns faces 0 to 3 of probe 0, the second its faces 4 and 5 and then faces 0 and 1
// of probe 1. The dirty bit is cleared on scheduling, so the caller has to draw what it receives.
std::vector<ScheduledFace> scheduleProbeFaces(std::vector<EnvironmentProbe>& probes,
                                              uint32_t facesPerFrame) {
    std::vector<ScheduledFace> faces;
    for (uint32_t index = 0; index < probes.size() && faces.size() < facesPerFrame; ++index) {
        EnvironmentProbe& probe = probes[index];
        // A probe without its cube has nothing to render into: it takes no step.
        if (probe.capture && !probe.hasCube() && probe.capture->cube.size != 0)
            continue;
        for (uint32_t face = 0; face < 6 && faces.size() < facesPerFrame; ++face) {
            if ((probe.dirtyFaces & (1u << face)) == 0)
                continue;
            faces.push_back({index, face});
            probe.dirtyFaces &= ~(1u << face);
        }
    }
    return faces;
}

// Fixed settings for the renderer that draws probe faces. The window size is replaced by the face
// resolution, and the shadow, occlusion and scattering effects enabled here are switched off again
// on the light pass by the EnvironmentProbeRenderer constructor.
Settings probeRendererSettings() {
    Settings s;
    s.screenWidth = s.clientWidth = 800;
    s.screenHeight = s.clientHeight = 600;
    s.maxFramesPerSecond = 0.0f;
    s.vsync = false;
    s.windowed = true;
    s.anisotropyLevel = 8;
    s.maxNumForwardLights = 8;
    s.environmentMapDimensions = 64;
    s.environmentMapRenderStepsPerFrame = 1;
    s.enableAmbientLight = false;
    s.enableBackgroundPass = true;
    s.enableDeferredRendering = true;
    s.enableForwardRendering = true;
    s.enableScreenSpaceReflections = 0;
    s.enableMotionBlur = false;
    s.enableLensFlare = false;
    s.enableToneMapping = false;
    s.enableBloom = false;
    s.enableAntialiasing = false;
    s.enableAmbientOcclusion = true;
    s.enableCascadedShadowMaps = true;
    s.enablePointLightShadows = true;
    s.enableSubsurfaceScattering = true;
    return s;
}

// Face resolution and budget come from the caller's settings, not from the fixed ones. A negative
// budget is raised to 0 before the unsigned conversion, which would otherwise make it huge; 0
// turns updates off.
EnvironmentProbeRenderer::EnvironmentProbeRenderer(GraphicsDevice& device, const Settings& settings)
    : device(&device), renderer(std::make_unique<Renderer>(device, probeRendererSettings())),
      resolution(environmentMapResolution(settings.environmentMapDimensions)),
      facesPerFrame(uint32_t(std::max(settings.environmentMapRenderStepsPerFrame, 0))) {
    LightPass& lightPass = renderer->lightPass;
    lightPass.setSubsurfaceScattering(false);
    lightPass.setAmbientOcclusion(false);
    lightPass.cascadedShadowMapsEnabled = false;
    lightPass.pointLightShadowsEnabled = false;
    lightPass.chooseShadowMapSizes(resolution, resolution / 2, 1);
    renderer->resize(resolution, resolution);
}

EnvironmentProbeRenderer::~EnvironmentProbeRenderer() = default;

void EnvironmentProbeRenderer::updateProbes(Scene& scene, float frameTime) {
    ProbeSet* probeSet = scene.probes.get();
    if (!probeSet || probeSet->probes.empty() || facesPerFrame == 0)
        return;
    for (const ScheduledFace& scheduled : scheduleProbeFaces(probeSet->probes, facesPerFrame))
        renderFace(scene, probeSet->probes[scheduled.probe], scheduled.face, frameTime);
}

void EnvironmentProbeRenderer::renderFace(Scene& scene, EnvironmentProbe& probe, uint32_t face,
                                          float frameTime) {
    if (!probe.hasCube())
        return;
    DeviceContext& context = device->context;
    {
        RenderPass pass(context, {.name = "probe faces"});
        RenderView view;
        view.camera = &probe.faceCameras[face];
        view.scene = &scene;
        view.gBuffer = &renderer->gBuffer;
        view.target = &renderer->lightPass.target0;
        view.frameTime = frameTime;
        view.viewKind = RenderView::probeFaceView;
        view.passMask = probe.passMask;
        renderer->renderView(view);
        renderer->viewport = probe.faceViewport;
        renderer->compositeTo(probe.capture->cube.faceRenderTargetViews[face].get());
    }
    // Relies on the scheduler handing out a probe's faces in ascending order: after face 5 the
    // cube is complete, so the mips are built once from finished faces, and captured does not
    // become true for a half-drawn probe.
    if (face == 5) {
        RenderPass pass(context, {.name = "probe mips"});
        context.immediateContext->GenerateMips(probe.capture->cube.shaderResourceView.get());
        probe.captured = true;
    }
}

} // namespace Vantor
