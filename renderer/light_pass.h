#pragma once

#include "graphics/constant_buffer.h"
#include "graphics/pass_program.h"
#include "graphics/render_pass.h"
#include "graphics/render_targets.h"
#include "renderer/cascades.h"
#include "renderer/renderer_constants.h"
#include "renderer/shadow_mapper.h"
#include "shaders/Include/binding_slots.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace Vantor {

class GBuffer;
class GraphicsDevice;
class HiZConeTracedSSR;
class SeparableSSS;
class SSAO;
class SSLR;
struct EntityRecord;
struct FullScreenQuad;
struct RenderView;
struct Settings;

enum class ReflectionMode : uint32_t { None = 0, HierarchicalDepth = 1, ConeTraced = 2 };

// The reflection mode of a setting read as unsigned: values above 2 select 2.
constexpr ReflectionMode reflectionModeFor(uint32_t setting) {
    return static_cast<ReflectionMode>(setting < 2u ? setting : 2u);
}

// Lights the G-buffer: every visible light adds its diffuse and specular terms into target1
// and target2 with a full-screen pass kept to the pixels the light can reach (its scissor
// rectangle); unshadowed lights of one type that reach most of the view share one pass that
// loops over them. The combine pass adds both into target0, the view's light-accumulation
// target, together with the ambient term (the G-buffer's albedo lit by the ambient light) when
// the view gets ambient light (its ambient program) and the environment probes' reflections
// in the same pass. With the linear reflections, which read the probes' term on its own, that
// term goes through target3 and is added after.
// A shadowed light first renders its shadow map (the cascades for a directional light when
// they are on) and its pass reads the map. Subsurface scattering blurs the diffuse term of
// marked materials before the combine; ambient occlusion darkens the ambient term.
// When every light of a camera view is unshadowed, reaches most of the view and fits one list,
// and nothing reads the terms apart, the ambient pass shades the lights itself: one pass, one
// read of the G-buffer, no terms.
class LightPass {
public:
    enum Program : uint32_t {
        Ambient,
        AmbientWithOcclusion,
        Directional,
        DirectionalShadowMap,
        DirectionalCascades,
        Point,
        PointShadowCube,
        Spot,
        SpotShadowMap,
        Combine,
        Add,
        ProgramCount
    };

    LightPass(GraphicsDevice& device, const Settings& settings, uint32_t width, uint32_t height,
              const FullScreenQuad& quad);

    LightPass(const LightPass&) = delete;
    LightPass& operator=(const LightPass&) = delete;
    ~LightPass();

    void render(const RenderView& view, GBuffer& gBuffer);
    void resize(uint32_t width, uint32_t height);

    // Create or destroy the effect; the second also re-chooses the ambient program.
    void setSubsurfaceScattering(bool on);
    void setAmbientOcclusion(bool on);
    // Values above 2 select 2: 1 builds the hierarchical-depth reflections, 2 the linear ones,
    // 0 neither; the other is destroyed.
    void setReflectionMode(uint32_t mode);
    // Chooses the directional lights' shadow: seven cascades, or one map.
    void setCascadedShadowMaps(bool on);
    ReflectionMode reflectionMode() const { return reflections; }
    // The reflection effect of the mode; null in the other modes.
    HiZConeTracedSSR* hierarchicalDepthReflections() const { return hiZReflections.get(); }
    SSLR* coneTracedReflectionEffect() const { return coneTracedReflections.get(); }
    // Replaces the shadow maps by maps of these sizes (the probe renderer's small ones).
    void chooseShadowMapSizes(uint32_t mapSize, uint32_t cubeSize, uint32_t cascadeSize);

    // target0 ... target3.
    std::array<RenderTexture*, 4> targets() { return {&target0, &target1, &target2, &target3}; }
    RenderTexture& lightAccumulationTarget() { return target0; }
    RenderTexture& diffuseLightTarget() { return target1; }
    RenderTexture& specularLightTarget() { return target2; }
    // The probes' reflections on their own, when the linear reflections read them.
    RenderTexture& indirectSpecularTarget() { return target3; }
    const PassProgram& program(Program which) const { return programs[which]; }
    // The program a light of this type and shadow mode is drawn with; null for a type that is
    // not drawn. A shadowed light whose shadow textures could not be created is drawn without
    // its shadow.
    const PassProgram* lightProgram(int32_t lightType, int32_t shadowMode) const;
    // The program that shades `count` (2 ... LIGHTS_PER_PASS) unshadowed lights of any kinds in
    // one draw, with spot lights among them or without; null for a count outside that range.
    const PassProgram* lightListProgram(bool spots, size_t count) const;
    // The light is drawn with a shadow map: shadow mode 1, point-light shadows on for a point
    // light, and the map it needs exists.
    bool drawsShadow(int32_t lightType, int32_t shadowMode) const;

    GraphicsDevice* device;
    const PassProgram* ambientProgram = nullptr;
    const PassProgram* directionalProgram = nullptr;
    const PassProgram* directionalShadowedProgram = nullptr;
    const PassProgram* pointProgram = nullptr;
    const PassProgram* pointShadowedProgram = nullptr;
    const PassProgram* spotProgram = nullptr;
    const PassProgram* spotShadowedProgram = nullptr;
    const PassProgram* combineProgram = nullptr;
    RenderTexture target0;
    RenderTexture target1;
    RenderTexture target2;
    RenderTexture target3;
    D3D11_VIEWPORT viewport{};
    ConstantBuffer<LightConstants> lightConstants;
    ConstantBuffer<LightListConstants> lightListConstants;
    ConstantBuffer<CascadeConstants> cascadeConstants;
    ConstantBuffer<ShadowedLightConstants> shadowedLightConstants;
    ConstantBuffer<PointShadowConstants> pointShadowConstants;
    ConstantBuffer<ProbeConstants> probeConstants;
    std::array<PassProgram, ProgramCount> programs;
    // The programs that shade 2 ... LIGHTS_PER_PASS unshadowed lights in one draw: without spot
    // lights [0], with [1], by count - 2.
    std::array<std::array<PassProgram, LIGHTS_PER_PASS - 1>, 2> listPrograms;
    // The probes' specular term with 0 ... LOCAL_PROBE_SLOT_COUNT local probes, by count, into a
    // target of its own. Each writes every pixel, zero on the sky, so the target needs no clear.
    std::array<PassProgram, LOCAL_PROBE_SLOT_COUNT + 1> indirectSpecularPrograms;
    // The ambient programs with the probes' term folded in, without [0] and with [1] occlusion,
    // by local probe count.
    std::array<std::array<PassProgram, LOCAL_PROBE_SLOT_COUNT + 1>, 2> ambientProbePrograms;
    // The ambient programs that shade 1 ... LIGHTS_PER_PASS unshadowed lights as well: without
    // [0] and with [1] the global probe's reflections, without [0] and with [1] spot lights, by
    // count - 1.
    std::array<std::array<std::array<PassProgram, LIGHTS_PER_PASS>, 2>, 2> litAmbientPrograms;
    ShadowMapper shadowMapper;
    Cascades cascades;
    std::vector<EntityRecord*> visibleLights;
    // A visible light that has a program and reaches a pixel of the view, with those pixels.
    struct DrawnLight {
        const LightComponent* light;
        D3D11_RECT pixels;
    };
    // The drawn lights, in scene order.
    std::vector<DrawnLight> drawnLights;
    // The unshadowed lights that share draws, while they are drawn.
    std::vector<DrawnLight> sharedLights;
    ID3D11SamplerState* bilinearWrap = nullptr;
    ID3D11SamplerState* shadowCompare = nullptr;
    ID3D11SamplerState* bilinearClamp = nullptr;
    // The probe cubes' mips blend between levels.
    ID3D11SamplerState* trilinearClamp = nullptr;
    uint32_t width;
    uint32_t height;
    bool subsurfaceScatteringEnabled = false;
    bool ambientLightEnabled = false;
    bool ambientOcclusionEnabled = false;
    bool cascadedShadowMapsEnabled = false;
    bool pointLightShadowsEnabled = false;
    ReflectionMode reflections = ReflectionMode::None;
    // Present while their switch is on.
    std::unique_ptr<SeparableSSS> subsurfaceScattering;
    std::unique_ptr<SSAO> ambientOcclusion;

private:
    // The probes' cubes at LOCAL_PROBE_FIRST_SLOT on: the blended local probes, then the global.
    using ProbeCubes = std::array<ID3D11ShaderResourceView*, GLOBAL_PROBE_SLOT + 1>;

    void buildPrograms();
    void chooseActivePrograms();
    void addLightTerms(DeviceContext& context, const RenderView& view, const GBuffer& gBuffer);
    RenderPassSetup lightTermsPass(std::string_view name, bool clear);
    // The visible lights that have a program and reach a pixel of the view, into drawnLights.
    void chooseDrawnLights(const RenderView& view);
    void drawLight(DeviceContext& context, RenderPass& pass, const DrawnLight& light,
                   const Matrix4x4& view);
    // The light reaches enough of the view to be shaded with the others in a shared draw.
    bool reachesMostOfView(const DrawnLight& light) const;
    // Adds unshadowed lights in one pass: those that reach most of the view looped over in draws
    // of up to LIGHTS_PER_PASS lights, the others one by one inside their rectangles.
    void drawUnshadowedLights(DeviceContext& context, std::span<const DrawnLight> lights,
                              const Matrix4x4& view, const GBuffer& gBuffer, bool clear);
    void drawLightList(DeviceContext& context, RenderPass& pass, std::span<const DrawnLight> lights,
                       const Matrix4x4& view);
    // Fills the light list's constants with the lights; returns the pixels they reach together.
    D3D11_RECT fillLightList(std::span<const DrawnLight> lights, const Matrix4x4& view);
    // The ambient program that shades all the drawn lights too, or null when they need passes of
    // their own or an effect reads their terms apart.
    const PassProgram* litAmbientProgram(const ProbeCubes* cubes) const;
    // The drawn lights, the ambient light and the probes' reflections added onto target0 at once.
    void drawLitAmbient(DeviceContext& context, const PassProgram& program, const RenderView& view,
                        const GBuffer& gBuffer, const ProbeCubes* cubes);
    // Renders the light's shadow map, then adds the light with it in a pass of its own.
    void drawShadowedLight(DeviceContext& context, const DrawnLight& light, const RenderView& view,
                           const GBuffer& gBuffer, bool clear);
    // Render the light's shadow map and fill the constants its program reads; return the map.
    ID3D11ShaderResourceView* prepareDirectionalShadow(DeviceContext& context,
                                                       const LightComponent& light,
                                                       const RenderView& view);
    ID3D11ShaderResourceView* prepareSpotShadow(DeviceContext& context, const LightComponent& light,
                                                const RenderView& view);
    ID3D11ShaderResourceView*
    preparePointShadow(DeviceContext& context, const LightComponent& light, const RenderView& view);
    // Adds the light terms into target0: alone, or, through the ambient program, together with
    // the ambient term in one pass, and the probes' reflections as well when `cubes` is given.
    void combine(DeviceContext& context);
    void combineWithAmbient(DeviceContext& context, const GBuffer& gBuffer,
                            ID3D11ShaderResourceView* occlusion, const ProbeCubes* cubes);
    void scatterSubsurface(DeviceContext& context, const RenderView& view, const GBuffer& gBuffer);
    // The blurred occlusion for the ambient pass, or the white stand-in when it cannot be
    // computed.
    ID3D11ShaderResourceView* computeOcclusion(DeviceContext& context, const GBuffer& gBuffer);
    // The environment probes' reflections into target3, where the linear reflections read the
    // term, then added onto target0.
    void addIndirectSpecular(DeviceContext& context, const GBuffer& gBuffer,
                             const ProbeCubes& cubes);
    // The screen-space reflections of the mode into target0, last of the indirect light. The
    // linear variant replaces the probes' term in target3, cleared first when no probe added one.
    void addReflections(DeviceContext& context, const RenderView& view, const GBuffer& gBuffer,
                        bool indirectSpecularAdded);
    // Fills `probeConstants` for the view and the cubes the program reads; false when no probe
    // applies.
    bool prepareProbes(const RenderView& view, ProbeCubes& cubes);

    const FullScreenQuad& quad;
    // The texture cache's white texture: stands in for the occlusion result (no occlusion)
    // when ambient occlusion cannot be computed.
    ID3D11ShaderResourceView* noOcclusion;
    // Present in their reflection mode.
    std::unique_ptr<HiZConeTracedSSR> hiZReflections;
    std::unique_ptr<SSLR> coneTracedReflections;
};

} // namespace Vantor
