#pragma once

#include "cameras/base_camera.h"
#include "graphics/render_targets.h"
#include "graphics/settings.h"
#include "platform/math/types.h"
#include "simulation/matrix.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Vantor {

class GraphicsDevice;
class Renderer;
class Scene;
struct Settings;

// The cube, capture point and range of one probe.
struct ProbeCapture {
    RenderTextureCube cube;
    float3 position;
    float captureRange = 0.0f;
};

enum class ProbeType : uint32_t { Global = 0, Local = 1 };

// A cube map captured from one point of the scene. Global probes see the scene from anywhere;
// local ones apply inside their oriented influence box.
struct EnvironmentProbe {
    static constexpr uint32_t allFaces = 63;

    std::unique_ptr<ProbeCapture> capture;
    // +X, -X, +Y, -Y, +Z, -Z.
    std::array<BaseCamera, 6> faceCameras;
    D3D11_VIEWPORT faceViewport{};
    float3 position;
    float captureRange = 0.0f;
    // Bit f set while face f still has to be rendered.
    uint32_t dirtyFaces = allFaces;
    uint32_t passMask = 0;
    ProbeType probeType = ProbeType::Global;
    float3 boxCentre;
    float3 boxExtents;
    float4 boxOrientation{0.0f, 0.0f, 0.0f, 1.0f};
    float falloff = 0.0f;
    // Set when face 5 and the mips have been rendered for the first time.
    bool captured = false;

    // The cube could be created: its faces can be rendered.
    bool hasCube() const { return capture && capture->cube.shaderResourceView; }
    // The cube for the light pass and the materials once all six faces and the mips have been
    // rendered at least once; null before (its texels are undefined until then) and without a
    // cube.
    ID3D11ShaderResourceView* cubeView() const {
        return hasCube() && captured ? capture->cube.shaderResourceView.get() : nullptr;
    }
    // Clamped to [0, 1].
    void setFalloff(float value);
    // The camera position in the box's frame, where the box spans -1..1 on each axis.
    float3 boxLocal(float3 worldPosition) const;
    // How deep `position` is in the influence region: 0 or less inside the inner region, up to 1
    // at the box's boundary, above 1 beyond it.
    float influence(float3 position) const;
    // The box's world transform (unit cube to world), row-vector storage as the engine's
    // matrices: used to carry view-space positions into the box frame.
    Matrix4x4 boxToWorld() const;
};

// A local probe chosen for a view, with its blend weight.
struct WeightedProbe {
    const EnvironmentProbe* probe = nullptr;
    float weight = 1.0f;
};

// Blend weights for the given influences (each in (0, 1]): 1 for a single probe; otherwise
// probes nearer the inside of their box weigh more, and the weights sum to 1.
std::vector<float> probeBlendWeights(const std::vector<float>& influences);

// The probes of a scene and the resolution of their cubes.
class ProbeSet {
public:
    static constexpr uint32_t maxSelectedProbes = 8;
    static constexpr float globalCaptureRange = 200.0f;

    // `device` null builds probes without cubes (for the selection logic alone).
    ProbeSet(GraphicsDevice* device, int32_t environmentMapDimensions);

    EnvironmentProbe& addGlobalProbe(float3 position);
    EnvironmentProbe& addLocalProbe(float3 position, float captureRange, float3 boxCentre,
                                    float3 boxExtents, float yaw);
    void markAllDirty();

    // The global probe nearest `position`; ties keep the earlier probe.
    const EnvironmentProbe* nearestGlobalProbe(float3 position) const;
    // The nearest local probe whose box holds `position`, else the nearest global probe.
    const EnvironmentProbe* probeForPosition(float3 position) const;
    // The local probes whose box meets the camera's frustum, nearest box centre first, at most 8.
    std::vector<const EnvironmentProbe*> selectLocalProbes(const BaseCamera& camera) const;
    // The selected probes the camera at `position` blends, with their weights: a probe whose
    // inner region holds the camera alone, else those whose box holds it.
    std::vector<WeightedProbe>
    blendLocalProbes(const std::vector<const EnvironmentProbe*>& selected, float3 position) const;

    uint32_t resolution;
    std::vector<EnvironmentProbe> probes;
    uint32_t count = 0;
    int32_t lastMipLevel;

private:
    EnvironmentProbe& addProbe(float3 position, float captureRange);

    GraphicsDevice* device;
};

// Faces of probes to render, in order: (probe index, face) pairs for one frame with
// `facesPerFrame` steps; clears their dirty bits. Used by the renderer and its tests.
struct ScheduledFace {
    uint32_t probe;
    uint32_t face;
};
std::vector<ScheduledFace> scheduleProbeFaces(std::vector<EnvironmentProbe>& probes,
                                              uint32_t facesPerFrame);

// The settings of the renderer that draws probe faces: direct lights, the sky and the forward
// geometry, no ambient, screen-space or post effects.
Settings probeRendererSettings();

// Re-renders dirty probe faces at the start of each frame, a fixed number of faces per frame,
// with a reduced renderer of its own at the probes' resolution.
class EnvironmentProbeRenderer {
public:
    EnvironmentProbeRenderer(GraphicsDevice& device, const Settings& settings);
    ~EnvironmentProbeRenderer();

    void updateProbes(Scene& scene, float frameTime);

    GraphicsDevice* device;
    std::unique_ptr<Renderer> renderer;
    uint32_t resolution;
    uint32_t facesPerFrame;

private:
    void renderFace(Scene& scene, EnvironmentProbe& probe, uint32_t face, float frameTime);
};

} // namespace Vantor
