/*
 * Lights a view from its G-buffer: the scene's lights are culled, given a screen rectangle each
 * and shaded into a diffuse and a specular term, which a last full-screen draw adds to the
 * accumulation target, for camera views together with ambient light and environment probes. If a
 * few simple lights cover the view, one draw does all of this instead. The chosen lights and the
 * probe constants are members that one step of render fills and later steps read, so its order of
 * calls matters. Programs are built once in the constructor; the setters create or drop effects,
 * and those that affect the choice of program make it again.
 */
#include "renderer/light_pass.h"

#include "assets/full_screen_quad.h"
#include "cameras/base_camera.h"
#include "effects/full_screen_pass.h"
#include "effects/hi_z_cone_traced_ssr.h"
#include "effects/separable_sss.h"
#include "effects/ssao.h"
#include "effects/sslr.h"
#include "entities/entity_manager.h"
#include "graphics/graphics_device.h"
#include "graphics/render_state_presets.h"
#include "graphics/settings.h"
#include "graphics/texture_cache.h"
#include "renderer/environment_probes.h"
#include "renderer/g_buffer.h"
#include "renderer/light_bounds.h"
#include "renderer/render_view.h"
#include "scenes/bounds.h"
#include "scenes/scene.h"
#include "simulation/math_functions.h"

#include <algorithm>

namespace Vantor {

namespace Presets = RenderStatePresets;

// The ambient pass reads the probes' cubes, its own inputs and the G-buffer in one draw.
static_assert(GLOBAL_PROBE_SLOT < OCCLUSION_SLOT && SPECULAR_LIGHT_SLOT < GBUFFER_FIRST_SLOT);

namespace {

// The shader paths of one full-screen program. buildPrograms puts "Shaders/Core/" before the pixel
// path, while the vertex path is used as it stands.
struct ProgramFiles {
    const char* vertex;
    const char* pixel;
};

// Indexed by LightPass::Program.
constexpr std::array<ProgramFiles, LightPass::ProgramCount> programFiles = {{
    {PassthroughVertexShader::textured, "LightPass/AmbientLight/AmbientLight_PS.cso"},
    {PassthroughVertexShader::textured, "LightPass/AmbientLight/SSAO_AmbientLight_PS.cso"},
    {PassthroughVertexShader::viewRay, "LightPass/DirectionalLight/Light_PS.cso"},
    {PassthroughVertexShader::viewRay, "LightPass/DirectionalLight/SM_Light_PS.cso"},
    {PassthroughVertexShader::viewRay, "LightPass/DirectionalLight/CSM_Light_PS.cso"},
    {PassthroughVertexShader::viewRay, "LightPass/PointLight/Light_PS.cso"},
    {PassthroughVertexShader::viewRay, "LightPass/PointLight/SM_Light_PS.cso"},
    {PassthroughVertexShader::viewRay, "LightPass/SpotLight/Light_PS.cso"},
    {PassthroughVertexShader::viewRay, "LightPass/SpotLight/SM_Light_PS.cso"},
    {PassthroughVertexShader::position, "LightPass/CombineLightTerms_PS.cso"},
    {PassthroughVertexShader::viewRay, "Passthrough/Pixel/PosHLoadTex_PS.cso"},
}};

// The programs that draw lights, kept to each light's scissor rectangle.
constexpr bool drawsLights(LightPass::Program program) {
    // Relies on the enum's order: a light program placed outside this range would get the
    // rasterizer state without scissoring, and its draws would ignore the light's rectangle.
    return program >= LightPass::Directional && program <= LightPass::SpotShadowMap;
}

// A light that reaches at least this share of the view's pixels is shaded together with the
// other unshadowed lights that do; a smaller one gets a draw kept to its own rectangle.
constexpr int64_t sharedPassShareOfView = 2;

// The cascades of the sun: where each ends, as a share of the camera's far distance, and the
// width of its shadow filter in texels (wide near the camera, sharp far away).
constexpr std::array<float, 7> cascadeSplits = {0.015f, 0.03f, 0.08f, 0.15f, 0.3f, 0.5f, 1.0f};
// Entry i belongs to cascadeSplits[i]. At a far distance of 1000 the first cascade ends at 15 and
// is filtered 7 texels wide; the last ends at 1000 with a width of 1.
constexpr std::array<uint32_t, 7> cascadeFilterSizes = {7, 5, 3, 3, 3, 1, 1};
// The starting size of both the single shadow map and the cascade maps; chooseShadowMapSizes can
// replace each with its own.
constexpr uint32_t shadowMapSize = 2048;
constexpr uint32_t shadowCubeSize = 1024;

// The far plane and the two coefficients that turn a projected depth back into a distance.
template <class Constants> void setDepthRange(Constants& constants, float nearZ, float farZ) {
    // Projected depth is d = depthScale + depthOffset / z, so z = depthOffset / (d - depthScale).
    // With near 1 and far 100 the scale is 1.0101 and the offset -1.0101: d = 0 gives back 1, and
    // d = 1 gives back 100. The two planes must differ, or the divisions are by zero.
    constants.farPlane = farZ;
    constants.depthScale = farZ / (farZ - nearZ);
    constants.depthOffset = -nearZ * farZ / (farZ - nearZ);
}

// The pass name of a light kind, for frame timings.
std::string_view lightKindName(int32_t lightType) {
    // Returns string literals, so a pass setup can keep the view without owning the text.
    switch (lightType) {
    case LightType::Directional:
        return "directional lights";
    case LightType::Point:
        return "point lights";
    case LightType::Spot:
        return "spot lights";
    default:
        return "lights";
    }
}

bool isSpot(const LightPass::DrawnLight& drawn) {
    return drawn.light->lightType == LightType::Spot;
}

// The name of the unshadowed lights' pass: their kind's, or "lights" when kinds mix.
std::string_view unshadowedPassName(std::span<const LightPass::DrawnLight> lights) {
    // Needs at least one light, because the first one supplies the kind the others are compared
    // with; addLightTerms calls the draw that uses this name for a non-empty range.
    const int32_t kind = lights.front().light->lightType;
    const bool oneKind = std::ranges::all_of(lights, [kind](const LightPass::DrawnLight& drawn) {
        return drawn.light->lightType == kind;
    });
    return oneKind ? lightKindName(kind) : "lights";
}

} // namespace

// The shadow flags are copied in the initializer list, before the body runs, since the choice of
// active programs made there depends on the cascade flag.
LightPass::LightPass(GraphicsDevice& device, const Settings& settings, uint32_t width,
                     uint32_t height, const FullScreenQuad& quad)
    : device(&device), lightConstants(device.ownConstantBuffer<LightConstants>()),
      lightListConstants(device.ownConstantBuffer<LightListConstants>()),
      cascadeConstants(device.ownConstantBuffer<CascadeConstants>()),
      shadowedLightConstants(device.ownConstantBuffer<ShadowedLightConstants>()),
      pointShadowConstants(device.ownConstantBuffer<PointShadowConstants>()),
      probeConstants(device.ownConstantBuffer<ProbeConstants>()),
      shadowMapper(device, shadowMapSize, shadowCubeSize),
      cascades(device, shadowMapSize, cascadeSplits, cascadeFilterSizes),
      bilinearWrap(device.samplerStates.get(Presets::BilinearWrap)),
      shadowCompare(device.samplerStates.get(Presets::ShadowCompare)),
      bilinearClamp(device.samplerStates.get(Presets::BilinearClamp)),
      trilinearClamp(device.samplerStates.get(Presets::TrilinearClamp)), width(width),
      height(height), ambientLightEnabled(settings.enableAmbientLight),
      cascadedShadowMapsEnabled(settings.enableCascadedShadowMaps),
      pointLightShadowsEnabled(settings.enablePointLightShadows), quad(quad),
      noOcclusion(device.textureCache().getWhiteTexture().view) {
    buildPrograms();
    // No effect exists yet, so this makes just the targets and the viewport; the setters below
    // then create their effects at this size.
    resize(width, height);
    setSubsurfaceScattering(settings.enableSubsurfaceScattering);
    // Besides the effect, this call makes the first choice of active programs, so it is needed
    // even when occlusion is off.
    setAmbientOcclusion(settings.enableAmbientOcclusion);
    setReflectionMode(static_cast<uint32_t>(settings.enableScreenSpaceReflections));
}

// Defined where the effect classes are complete types, which the unique_ptr members need to delete
// them.
LightPass::~LightPass() = default;

// Fetches every light, ambient and probe program up front, so that a frame's choice by light
// count, probe count or setting comes down to an index into a table.
void LightPass::buildPrograms() {
    ID3D11BlendState* additive = device->blendStates.get(Presets::AdditiveBlend);
    ID3D11RasterizerState* cullBack = device->rasterizerStates.get(Presets::CullBack);
    ID3D11RasterizerState* scissored = device->rasterizerStates.get(Presets::CullBackScissor);
    // A missing shader stays null, and the program cannot draw.
    const auto program = [this](const std::string& vertexPath, const std::string& pixelPath,
                                ID3D11RasterizerState* rasterizer, ID3D11BlendState* blend) {
        VertexShaderEntry* vertex = device->shaders.getVertexShader(vertexPath);
        PixelShaderEntry* pixel = device->shaders.getPixelShader("Shaders/Core/" + pixelPath);
        return PassProgram(vertex ? vertex->shader.get() : nullptr,
                           pixel ? pixel->shader.get() : nullptr, rasterizer, blend);
    };
    // The whole table blends additively, the combine and add programs included: each of these
    // draws adds to what its target already holds.
    for (uint32_t i = 0; i < ProgramCount; ++i)
        programs[i] = program(programFiles[i].vertex, programFiles[i].pixel,
                              drawsLights(Program(i)) ? scissored : cullBack, additive);
    // Lists start at two lights, because a single one is drawn by the program of its own kind. The
    // count is stored at count - 2, so Lights2_PS.cso is entry 0. Row 0 is for lists without spot
    // lights, row 1 for lists with at least one.
    for (size_t count = 2; count <= LIGHTS_PER_PASS; ++count) {
        const std::string file = "Lights" + std::to_string(count) + "_PS.cso";
        listPrograms[0][count - 2] =
            program(PassthroughVertexShader::viewRay, "LightPass/" + file, scissored, additive);
        listPrograms[1][count - 2] = program(PassthroughVertexShader::viewRay,
                                             "LightPass/SpotLight/" + file, scissored, additive);
    }
    // Here the count is the index itself and 0 is a valid case: a view may have a usable global
    // probe and no local one. The tables therefore need LOCAL_PROBE_SLOT_COUNT + 1 entries.
    for (size_t count = 0; count <= LOCAL_PROBE_SLOT_COUNT; ++count) {
        const std::string probes = std::to_string(count) + "_PS.cso";
        // No blend state, unlike the others: this draw replaces what its own target holds, and
        // addIndirectSpecular adds the result to the lit colour afterwards.
        indirectSpecularPrograms[count] =
            program(PassthroughVertexShader::viewRay,
                    "LightPass/IndirectSpecular/IndirectSpecular_" + probes, cullBack, nullptr);
        // Row 0 is used without ambient occlusion, row 1 with it.
        ambientProbePrograms[0][count] =
            program(PassthroughVertexShader::viewRay,
                    "LightPass/AmbientLight/AmbientLightProbes_" + probes, cullBack, additive);
        ambientProbePrograms[1][count] =
            program(PassthroughVertexShader::viewRay,
                    "LightPass/AmbientLight/SSAO_AmbientLightProbes_" + probes, cullBack, additive);
    }
    // These start at one light, stored at count - 1, because even a single light can be folded
    // into the ambient draw. They cover the whole view, hence the rasterizer state without
    // scissoring.
    for (size_t count = 1; count <= LIGHTS_PER_PASS; ++count) {
        const std::string lights = "Lights" + std::to_string(count) + "_PS.cso";
        for (bool probe : {false, true}) {
            for (bool spots : {false, true}) {
                // With a probe, a spot light and a count of 2 the file becomes
                // ProbeSpotLights2_PS.cso.
                const std::string file = std::string(probe ? "Probe" : "") + (spots ? "Spot" : "");
                litAmbientPrograms[probe][spots][count - 1] =
                    program(PassthroughVertexShader::viewRay,
                            "LightPass/LitAmbient/" + file + lights, cullBack, additive);
            }
        }
    }
}

// Sets pointers to entries of this object's own table. It has to run again whenever the occlusion
// or cascade flag changes, or draws would go on using a program that expects other inputs. Point
// light shadows need no choice here: drawsShadow tests their flag for each light.
void LightPass::chooseActivePrograms() {
    ambientProgram = &programs[ambientOcclusionEnabled ? AmbientWithOcclusion : Ambient];
    directionalProgram = &programs[Directional];
    directionalShadowedProgram =
        &programs[cascadedShadowMapsEnabled ? DirectionalCascades : DirectionalShadowMap];
    pointProgram = &programs[Point];
    pointShadowedProgram = &programs[PointShadowCube];
    spotProgram = &programs[Spot];
    spotShadowedProgram = &programs[SpotShadowMap];
    combineProgram = &programs[Combine];
}

// Switching on twice keeps the existing effect. No program depends on this setting, so none is
// chosen again; the effect's mere existence keeps litAmbientProgram from merging the lights into
// the ambient draw.
void LightPass::setSubsurfaceScattering(bool on) {
    subsurfaceScatteringEnabled = on;
    if (!on)
        subsurfaceScattering.reset();
    else if (!subsurfaceScattering)
        subsurfaceScattering = std::make_unique<SeparableSSS>(*device, width, height, quad);
}

// The flag and the effect change together: combineWithAmbient and the choice of program go by the
// flag, computeOcclusion by the effect.
void LightPass::setAmbientOcclusion(bool on) {
    ambientOcclusionEnabled = on;
    if (!on)
        ambientOcclusion.reset();
    else if (!ambientOcclusion)
        ambientOcclusion = std::make_unique<SSAO>(*device, width, height, quad);
    // The ambient program differs with and without occlusion, so the pointer must follow the flag.
    chooseActivePrograms();
}

// The cascade maps are kept either way. The flag decides which maps prepareDirectionalShadow fills
// and which program reads them, and the two must agree because their constants have different
// layouts.
void LightPass::setCascadedShadowMaps(bool on) {
    cascadedShadowMapsEnabled = on;
    chooseActivePrograms();
}

// Lets go of the effect that no longer fits before creating the new one, so at most one of the two
// exists at a time. Setting the current mode again keeps its effect.
void LightPass::setReflectionMode(uint32_t mode) {
    reflections = reflectionModeFor(mode);
    if (reflections != ReflectionMode::HierarchicalDepth)
        hiZReflections.reset();
    if (reflections != ReflectionMode::ConeTraced)
        coneTracedReflections.reset();
    if (reflections == ReflectionMode::HierarchicalDepth && !hiZReflections)
        hiZReflections = std::make_unique<HiZConeTracedSSR>(*device, width, height, quad);
    if (reflections == ReflectionMode::ConeTraced && !coneTracedReflections)
        coneTracedReflections = std::make_unique<SSLR>(*device, width, height, quad);
}

// The new size is stored first because the targets and effects below are made from it. The targets
// are created anew even at an unchanged size, so views taken from them earlier must not be kept
// across this call.
void LightPass::resize(uint32_t newWidth, uint32_t newHeight) {
    width = newWidth;
    height = newHeight;
    // Half-float channels can hold values above 1, which the sum of several lights can reach; an
    // 8-bit normalized format would cut them off.
    target0 = RenderTexture(*device, width, height, DXGI_FORMAT_R16G16B16A16_FLOAT);
    target1 = RenderTexture(*device, width, height, DXGI_FORMAT_R16G16B16A16_FLOAT);
    target2 = RenderTexture(*device, width, height, DXGI_FORMAT_R16G16B16A16_FLOAT);
    target3 = RenderTexture(*device, width, height, DXGI_FORMAT_R16G16B16A16_FLOAT);
    viewport = {0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
    if (subsurfaceScattering)
        subsurfaceScattering->resize(width, height);
    if (ambientOcclusion)
        ambientOcclusion->resize(width, height);
    if (hiZReflections)
        hiZReflections->resize(width, height);
    if (coneTracedReflections)
        coneTracedReflections->resize(width, height);
}

// The one test of whether a light is drawn with a shadow. lightProgram, addLightTerms and
// litAmbientProgram all ask it, so they agree on each light. A light whose map does not exist
// falls back to the unshadowed program instead of being lost.
bool LightPass::drawsShadow(int32_t lightType, int32_t shadowMode) const {
    if (shadowMode != 1)
        return false;
    switch (lightType) {
    case LightType::Directional:
        // Without cascades a directional light uses the same single map as spot lights.
        return cascadedShadowMapsEnabled ? cascades.hasMaps() : shadowMapper.hasMap();
    case LightType::Point:
        return pointLightShadowsEnabled && shadowMapper.hasCube();
    case LightType::Spot:
        return shadowMapper.hasMap();
    default:
        return false;
    }
}

// Null marks a light type that cannot be drawn. chooseDrawnLights drops such lights, which is why
// the draws can dereference the result without a test.
const PassProgram* LightPass::lightProgram(int32_t lightType, int32_t shadowMode) const {
    const bool shadowed = drawsShadow(lightType, shadowMode);
    switch (lightType) {
    case LightType::Directional:
        return shadowed ? directionalShadowedProgram : directionalProgram;
    case LightType::Point:
        return shadowed ? pointShadowedProgram : pointProgram;
    case LightType::Spot:
        return shadowed ? spotShadowedProgram : spotProgram;
    default:
        return nullptr;
    }
}

// Null outside 2 to LIGHTS_PER_PASS. A list of three lights uses entry 1 of its row.
const PassProgram* LightPass::lightListProgram(bool spots, size_t count) const {
    return count >= 2 && count <= LIGHTS_PER_PASS ? &listPrograms[spots][count - 2] : nullptr;
}

// Draws into the pass the caller has opened, with the G-buffer already bound.
void LightPass::drawLight(DeviceContext& context, RenderPass& pass, const DrawnLight& light,
                          const Matrix4x4& view) {
    lightConstants.data = viewSpaceLight(*light.light, view);
    // The single light, the light list and the shadowed kinds all put their constants in this one
    // slot, so each draw has to bind its own just before it.
    lightConstants.updateForPixelShader(context, LIGHT_CONSTANTS_SLOT);
    context.applyProgram(*lightProgram(light.light->lightType, light.light->shadowMode));
    pass.setScissor(light.pixels);
    quad.bindAndDraw(context);
}

// Fills the list in order and returns the rectangle around all its lights. The list must not
// exceed LIGHTS_PER_PASS. Entries past its end keep what an earlier list left there, so the
// program used has to be the one for exactly this count.
D3D11_RECT LightPass::fillLightList(std::span<const DrawnLight> lights, const Matrix4x4& view) {
    LightListConstants& constants = lightListConstants.data;
    // Starts empty, and unite skips empty rectangles, so the zeros do not pull the result to the
    // corner: columns 100 to 200 and 300 to 400 unite to 100 to 400.
    D3D11_RECT pixels{};
    for (size_t i = 0; i < lights.size(); ++i) {
        constants.lights[i] = listedLight(viewSpaceLight(*lights[i].light, view));
        pixels = unite(pixels, lights[i].pixels);
    }
    return pixels;
}

// Takes two lights or more, since there is no list program for fewer.
void LightPass::drawLightList(DeviceContext& context, RenderPass& pass,
                              std::span<const DrawnLight> lights, const Matrix4x4& view) {
    const D3D11_RECT pixels = fillLightList(lights, view);
    lightListConstants.updateForPixelShader(context, LIGHT_CONSTANTS_SLOT);
    // One spot light is enough to choose the spot row for the whole list.
    context.applyProgram(*lightListProgram(std::ranges::any_of(lights, isSpot), lights.size()));
    pass.setScissor(pixels);
    quad.bindAndDraw(context);
}

// The target order is fixed: diffuse first, specular second. Without a clear colour the pass keeps
// what earlier lights added.
RenderPassSetup LightPass::lightTermsPass(std::string_view name, bool clear) {
    RenderPassSetup setup{.name = name,
                          .targets = {diffuseLightTarget().renderTargetView.get(),
                                      specularLightTarget().renderTargetView.get()},
                          .viewport = viewport};
    if (clear)
        setup.clearColour = transparentBlack;
    return setup;
}

ID3D11ShaderResourceView* LightPass::prepareDirectionalShadow(DeviceContext& context,
                                                              const LightComponent& light,
                                                              const RenderView& view) {
    // The same flag chose the program in chooseActivePrograms, so the constants filled here match
    // the ones that program reads.
    if (!cascadedShadowMapsEnabled)
        return prepareSpotShadow(context, light, view);
    // Comes first, so that the matrices and far planes copied below are those of this light and
    // view.
    cascades.render(context, light, view);
    CascadeConstants& constants = cascadeConstants.data;
    constants.light = viewSpaceLight(light, view.camera->view);
    constants.shadowMatrices = cascades.shadowMatrices;
    // Gives the entries past cascadeCount a defined value: an end at distance 0 and a filter one
    // texel wide.
    constants.cascadeFar.fill(0.0f);
    constants.filterSizes.fill(1u);
    for (uint32_t i = 0; i < cascades.cascadeCount; ++i) {
        // The splits are shares of the far distance, so the ends are worked out from this view's
        // camera.
        constants.cascadeFar[i] = cascades.cascadeFar(i, view.camera->farZ);
        constants.filterSizes[i] = cascades.filterSizes[i];
    }
    constants.lightFarPlanes = cascades.lightFarPlanes;
    constants.texelSize = cascades.texelSize;
    constants.cascadeCount = cascades.cascadeCount;
    constants.shadowParams = light.shadowParams;
    cascadeConstants.updateForPixelShader(context, LIGHT_CONSTANTS_SLOT);
    return cascades.cascadeMaps.shaderResourceView.get();
}

// A spot light's map, or the single map of a directional light without cascades.
ID3D11ShaderResourceView* LightPass::prepareSpotShadow(DeviceContext& context,
                                                       const LightComponent& light,
                                                       const RenderView& view) {
    ShadowedLightConstants& constants = shadowedLightConstants.data;
    // Renders the light's map and returns the matrix that leads into it. The single map is reused,
    // so the light must be drawn before another light's map is prepared.
    constants.shadowMatrix = shadowMapper.render(context, light, view);
    constants.light = viewSpaceLight(light, view.camera->view);
    constants.texelSize = shadowMapper.mapTexelSize;
    constants.shadowParams = light.shadowParams;
    // Read after the render call, so that the range is the one used for this light's map.
    setDepthRange(constants, shadowMapper.lightNear, shadowMapper.lightFar);
    shadowedLightConstants.updateForPixelShader(context, LIGHT_CONSTANTS_SLOT);
    return shadowMapper.shadowMap.shaderResourceView.get();
}

ID3D11ShaderResourceView* LightPass::preparePointShadow(DeviceContext& context,
                                                        const LightComponent& light,
                                                        const RenderView& view) {
    // The returned matrix is not used: looking up a cube takes a matrix for each face, copied
    // below.
    shadowMapper.render(context, light, view);
    PointShadowConstants& constants = pointShadowConstants.data;
    constants.light = viewSpaceLight(light, view.camera->view);
    constants.faceMatrices = shadowMapper.faceShadowMatrices;
    constants.texelSize = shadowMapper.cubeTexelSize;
    constants.shadowParams = light.shadowParams;
    setDepthRange(constants, shadowMapper.lightNear, shadowMapper.lightFar);
    pointShadowConstants.updateForPixelShader(context, LIGHT_CONSTANTS_SLOT);
    return shadowMapper.shadowCube.shaderResourceView.get();
}

// Prepares one light's shadow and draws that light straight away, because the next shadowed light
// may overwrite the same map.
void LightPass::drawShadowedLight(DeviceContext& context, const DrawnLight& drawn,
                                  const RenderView& view, const GBuffer& gBuffer, bool clear) {
    const LightComponent& light = *drawn.light;
    // The map has to be finished before the pass below opens, since rendering it binds targets of
    // its own. The last branch stands for point lights: drawsShadow accepts no other kinds than
    // these three.
    ID3D11ShaderResourceView* shadowTexture =
        light.lightType == LightType::Directional ? prepareDirectionalShadow(context, light, view)
        : light.lightType == LightType::Spot      ? prepareSpotShadow(context, light, view)
                                                  : preparePointShadow(context, light, view);
    RenderPass pass(context, lightTermsPass(lightKindName(light.lightType), clear));
    pass.read(GBUFFER_FIRST_SLOT, gBuffer.inputs());
    // The same slot takes a 2D map, a cascade array or a cube, depending on the program applied
    // below.
    pass.read(SHADOW_MAP_SLOT, {shadowTexture});
    context.setSampler(ShaderStage::Pixel, SHADOW_SAMPLER_SLOT, shadowCompare);
    context.applyProgram(*lightProgram(light.lightType, light.shadowMode));
    pass.setScissor(drawn.pixels);
    quad.bindAndDraw(context);
}

// At 1920 by 1080 the view has 2073600 pixels, so the limit is 1036800: a rectangle of 1100 by
// 1000 qualifies and one of 1000 by 1000 does not. A directional light has the whole view as its
// rectangle and so qualifies.
bool LightPass::reachesMostOfView(const DrawnLight& light) const {
    return area(light.pixels) >= area(viewportRect(viewport)) / sharedPassShareOfView;
}

// Small lights are drawn as the loop meets them and the large ones collected for lists. The order
// does not matter to the result's meaning, because every draw adds to the terms.
void LightPass::drawUnshadowedLights(DeviceContext& context, std::span<const DrawnLight> lights,
                                     const Matrix4x4& view, const GBuffer& gBuffer, bool clear) {
    RenderPass pass(context, lightTermsPass(unshadowedPassName(lights), clear));
    pass.read(GBUFFER_FIRST_SLOT, gBuffer.inputs());
    sharedLights.clear();
    for (const DrawnLight& light : lights) {
        if (!reachesMostOfView(light))
            drawLight(context, pass, light, view);
        else
            sharedLights.push_back(light);
    }
    // Spot lights first. Every light of a list pays for every step of its shading, the cone
    // included, so two or more spot lights share draws of their own; a lone one joins the
    // others' first draw, which costs less than a draw of its own.
    const auto others = std::stable_partition(sharedLights.begin(), sharedLights.end(), isSpot);
    const size_t spotCount = size_t(others - sharedLights.begin());
    // With three spot lights and two others, the first three form their own lists. With one spot
    // light this is 0, so it stays at the front of the common range, where the partition put it.
    const size_t spotsApart = spotCount >= 2 ? spotCount : 0;
    const auto drawInLists = [&](std::span<const DrawnLight> shared) {
        // If LIGHTS_PER_PASS were 4, nine lights would make lists of 4, 4 and 1, the last one
        // drawn as a single light.
        for (size_t first = 0; first < shared.size(); first += LIGHTS_PER_PASS) {
            const std::span<const DrawnLight> list =
                shared.subspan(first, std::min(size_t{LIGHTS_PER_PASS}, shared.size() - first));
            if (list.size() == 1)
                drawLight(context, pass, list.front(), view);
            else
                drawLightList(context, pass, list, view);
        }
    };
    // An empty range draws nothing, so neither call needs a test.
    drawInLists(std::span(sharedLights).first(spotsApart));
    drawInLists(std::span(sharedLights).subspan(spotsApart));
}

// Turns the culled entities into the lights to draw, each with its scissor rectangle. The entries
// point at the entities' components, which must stay in place until the view is rendered.
void LightPass::chooseDrawnLights(const RenderView& view) {
    drawnLights.clear();
    const BaseCamera& camera = *view.camera;
    const D3D11_RECT wholeView = viewportRect(viewport);
    for (EntityRecord* entity : visibleLights) {
        const LightComponent* light = componentOf<LightComponent>(*entity);
        // Entities without a light component and light types without a program are skipped here,
        // so later steps need not check.
        if (!light || !lightProgram(light->lightType, light->shadowMode))
            continue;
        const std::optional<BoundingSphere> reach = lightReach(viewSpaceLight(*light, camera.view));
        // A light without a bounding sphere is directional and gets the whole view.
        const D3D11_RECT pixels =
            reach ? screenRectOf(*reach, camera.projection, camera.nearZ, viewport) : wholeView;
        // A light that touches no pixel is dropped here, so it neither costs a pass nor counts
        // toward the limit of the single-draw path.
        if (!isEmpty(pixels))
            drawnLights.push_back({light, pixels});
    }
}

// The lights, each adding into the two light terms. A shadowed light renders its map and has a
// pass of its own, named after its kind. The unshadowed lights then share one pass, however their
// kinds mix, so that fewer draws read the G-buffer and blend into the terms. The first pass
// clears the terms, and a view without lights clears them in a pass of their own, for the combine
// pass to add nothing.
void LightPass::addLightTerms(DeviceContext& context, const RenderView& view,
                              const GBuffer& gBuffer) {
    if (drawnLights.empty()) {
        RenderPass clearOnly(context, lightTermsPass("light terms", true));
        return;
    }
    // Moves the shadowed lights to the front and keeps the order within both groups.
    const auto unshadowed = std::stable_partition(
        drawnLights.begin(), drawnLights.end(), [this](const DrawnLight& drawn) {
            return drawsShadow(drawn.light->lightType, drawn.light->shadowMode);
        });
    // True until one pass has cleared. With two shadowed lights and three others, the first
    // shadowed pass clears, and the second and the shared pass add. Without shadowed lights the
    // shared pass clears.
    bool clear = true;
    for (auto light = drawnLights.begin(); light != unshadowed; ++light) {
        drawShadowedLight(context, *light, view, gBuffer, clear);
        clear = false;
    }
    if (unshadowed != drawnLights.end())
        drawUnshadowedLights(context, std::span(unshadowed, drawnLights.end()), view.camera->view,
                             gBuffer, clear);
}

// Sets no clear colour and blends additively, so the two terms are added to what the accumulation
// target already holds.
void LightPass::combine(DeviceContext& context) {
    RenderPass pass(context, {.name = "combine",
                              .targets = {lightAccumulationTarget().renderTargetView.get()},
                              .viewport = viewport});
    // Binds two consecutive slots, with the specular term right after the diffuse one.
    pass.read(DIFFUSE_LIGHT_SLOT, {diffuseLightTarget().shaderResourceView.get(),
                                   specularLightTarget().shaderResourceView.get()});
    context.applyProgram(*combineProgram);
    quad.bindAndDraw(context);
}

// Does the work of combine and adds the ambient light in the same draw. Null `cubes` leaves the
// probes out, either because there are none or because addIndirectSpecular adds them later.
void LightPass::combineWithAmbient(DeviceContext& context, const GBuffer& gBuffer,
                                   ID3D11ShaderResourceView* occlusion, const ProbeCubes* cubes) {
    RenderPass pass(context, {.name = "combine",
                              .targets = {lightAccumulationTarget().renderTargetView.get()},
                              .viewport = viewport});
    pass.read(GBUFFER_FIRST_SLOT, gBuffer.inputs());
    pass.read(OCCLUSION_SLOT, {ambientOcclusionEnabled ? occlusion : nullptr});
    pass.read(DIFFUSE_LIGHT_SLOT, {diffuseLightTarget().shaderResourceView.get(),
                                   specularLightTarget().shaderResourceView.get()});
    const PassProgram* program = ambientProgram;
    ID3D11SamplerState* sampler = bilinearWrap;
    if (cubes) {
        pass.read(LOCAL_PROBE_FIRST_SLOT, *cubes);
        probeConstants.updateForPixelShader(context, PROBE_CONSTANTS_SLOT);
        // The index is the count prepareProbes stored for this view, so that call must come first.
        // A count of 0 means the global probe alone.
        program =
            &ambientProbePrograms[ambientOcclusionEnabled ? 1 : 0][probeConstants.data.probeCount];
        // The cubes' mips need trilinear filtering; the occlusion, read at its texel centres,
        // comes out as it does through the bilinear sampler.
        sampler = trilinearClamp;
    }
    context.setSampler(ShaderStage::Pixel, PASS_SAMPLER_SLOT, sampler);
    context.applyProgram(*program);
    quad.bindAndDraw(context);
}

// A view whose lights all fit the ambient pass is lit in that one pass. Otherwise the lights
// add their terms, subsurface scattering blurs the diffuse one, and the ambient pass (or, for
// probe faces and without ambient light, the combine pass) adds them onto target0.
void LightPass::render(const RenderView& view, GBuffer& gBuffer) {
    DeviceContext& context = device->context;
    visibleLights.clear();
    cullEntities(*view.camera, view.scene->lightSet.members, visibleLights);
    // Stays bound for later draws that set no sampler in this slot, among them drawLitAmbient
    // without probes.
    context.setSampler(ShaderStage::Pixel, PASS_SAMPLER_SLOT, bilinearClamp);
    chooseDrawnLights(view);
    const bool ambient = view.viewKind == RenderView::cameraView && ambientLightEnabled;
    ProbeCubes cubes;
    // prepareProbes also fills the probe constants. It is skipped for probe faces and without
    // ambient light, where nothing reads them.
    const bool probes = ambient && prepareProbes(view, cubes);
    const ProbeCubes* probeCubes = probes ? &cubes : nullptr;
    if (ambient) {
        // Null sends the view through the separate passes below.
        if (const PassProgram* program = litAmbientProgram(probeCubes)) {
            drawLitAmbient(context, *program, view, gBuffer, probeCubes);
            addReflections(context, view, gBuffer, probes);
            return;
        }
    }
    addLightTerms(context, view, gBuffer);
    // Has to run after all lights have added to the diffuse term and before a combine pass reads
    // it.
    scatterSubsurface(context, view, gBuffer);
    if (!ambient) {
        combine(context);
        return;
    }
    ID3D11ShaderResourceView* occlusion = computeOcclusion(context, gBuffer);
    // The linear reflections read the probes' term on its own; otherwise the ambient pass adds
    // it.
    const bool probesOnTheirOwn = probes && coneTracedReflections;
    combineWithAmbient(context, gBuffer, occlusion, probesOnTheirOwn ? nullptr : probeCubes);
    if (probesOnTheirOwn)
        addIndirectSpecular(context, gBuffer, cubes);
    addReflections(context, view, gBuffer, probes);
}

// The lights fit the ambient pass when each would share the unshadowed lights' list (no shadow
// map, not kept to a small rectangle) and one list holds them all. Subsurface scattering and the
// linear reflections read the light terms apart, and the programs that fold the lights in read
// neither the occlusion nor local probes: those keep the separate passes.
const PassProgram* LightPass::litAmbientProgram(const ProbeCubes* cubes) const {
    // Goes by whether the effects exist, not by the settings that created them.
    if (subsurfaceScattering || ambientOcclusionEnabled || coneTracedReflections)
        return nullptr;
    // Without lights there is nothing to fold in, and the count - 1 index below would wrap around.
    if (drawnLights.empty() || drawnLights.size() > LIGHTS_PER_PASS)
        return nullptr;
    // `cubes` is tested first because the stored count may be an earlier view's: prepareProbes
    // returns before resetting the constants when it finds no usable probe.
    if (cubes && probeConstants.data.probeCount != 0)
        return nullptr;
    const bool ownPasses = std::ranges::any_of(drawnLights, [this](const DrawnLight& drawn) {
        return drawsShadow(drawn.light->lightType, drawn.light->shadowMode) ||
               !reachesMostOfView(drawn);
    });
    if (ownPasses)
        return nullptr;
    // Two lights, one of them a spot light, with a global probe use entry [1][1][1].
    const PassProgram& program =
        litAmbientPrograms[cubes != nullptr][std::ranges::any_of(drawnLights, isSpot)]
                          [drawnLights.size() - 1];
    // If a shader of this combination is not available, the view falls back to the separate passes
    // instead of losing its light.
    return program.hasVertexAndPixelShaders() ? &program : nullptr;
}

void LightPass::drawLitAmbient(DeviceContext& context, const PassProgram& program,
                               const RenderView& view, const GBuffer& gBuffer,
                               const ProbeCubes* cubes) {
    RenderPass pass(context, {.name = "lights and ambient",
                              .targets = {lightAccumulationTarget().renderTargetView.get()},
                              .viewport = viewport});
    pass.read(GBUFFER_FIRST_SLOT, gBuffer.inputs());
    // The returned rectangle is not needed: ambient light covers the whole view, so nothing is
    // scissored.
    fillLightList(drawnLights, view.camera->view);
    lightListConstants.updateForPixelShader(context, LIGHT_CONSTANTS_SLOT);
    if (cubes) {
        pass.read(LOCAL_PROBE_FIRST_SLOT, *cubes);
        probeConstants.updateForPixelShader(context, PROBE_CONSTANTS_SLOT);
        // Replaces the bilinear sampler that render bound, because reading the cubes' mips needs
        // filtering between levels.
        context.setSampler(ShaderStage::Pixel, PASS_SAMPLER_SLOT, trilinearClamp);
    }
    context.applyProgram(program);
    quad.bindAndDraw(context);
}

// Probe faces get no screen-space effects.
void LightPass::scatterSubsurface(DeviceContext& context, const RenderView& view,
                                  const GBuffer& gBuffer) {
    if (subsurfaceScattering && view.viewKind == RenderView::cameraView)
        subsurfaceScattering->render(context, diffuseLightTarget(), gBuffer.inputs());
}

// Gives the white texture when there is no occlusion effect or the effect returns nothing, so a
// caller can bind the result without a test.
ID3D11ShaderResourceView* LightPass::computeOcclusion(DeviceContext& context,
                                                      const GBuffer& gBuffer) {
    ID3D11ShaderResourceView* occlusion =
        ambientOcclusion
            ? ambientOcclusion->render(context, gBuffer.target0.shaderResourceView.get(),
                                       gBuffer.depth.shaderResourceView.get())
            : nullptr;
    return occlusion ? occlusion : noOcclusion;
}

// Rebuilds all shadow maps but keeps the cascades' splits and filter widths. Texel sizes and map
// existence are read from the new objects for each light, so nothing else has to be updated.
void LightPass::chooseShadowMapSizes(uint32_t mapSize, uint32_t cubeSize, uint32_t cascadeSize) {
    shadowMapper = ShadowMapper(*device, mapSize, cubeSize);
    cascades = Cascades(*device, cascadeSize, cascadeSplits, cascadeFilterSizes);
}

// Collects the probes for this view into `cubes` and the probe constants. Returns false, with the
// constants left as they were, when no captured probe applies; callers must then not read them.
bool LightPass::prepareProbes(const RenderView& view, ProbeCubes& cubes) {
    cubes.fill(nullptr);
    const ProbeSet* probeSet = view.scene->probes.get();
    if (!probeSet || probeSet->probes.empty())
        return false;
    const BaseCamera& camera = *view.camera;
    std::vector<WeightedProbe> blended =
        probeSet->blendLocalProbes(probeSet->selectLocalProbes(camera), camera.position);
    // A probe without a cube view has no cube or has not been captured completely, and its texels
    // must not be sampled.
    std::erase_if(blended, [](const WeightedProbe& p) { return !p.probe->cubeView(); });
    const EnvironmentProbe* global = probeSet->nearestGlobalProbe(camera.position);
    if (global && !global->cubeView())
        global = nullptr;
    if (blended.empty() && !global)
        return false;

    ProbeConstants& constants = probeConstants.data;
    // Clears the records of an earlier view, which may have used more probes than this one.
    constants = {};
    // More probes can be blended than there are cube slots; those beyond the slots are left out.
    for (uint32_t i = 0; i < blended.size() && i < LOCAL_PROBE_SLOT_COUNT; ++i) {
        const EnvironmentProbe& probe = *blended[i].probe;
        ProbeRecord& record = constants.probes[i];
        record.boxCentre = probe.boxCentre;
        record.weight = blended[i].weight;
        record.boxExtents = probe.boxExtents;
        record.used = 1;
        const float4 viewPosition = transformHomogeneous(
            camera.view, {probe.position.x, probe.position.y, probe.position.z, 1.0f});
        record.viewPosition = {viewPosition.x, viewPosition.y, viewPosition.z};
        // Takes a view-space position to world space and from there into the box's frame, where
        // the box spans -1 to 1.
        record.viewToBox = multiply4x4(inverse4x4(probe.boxToWorld()), camera.inverseView);
        cubes[LOCAL_PROBE_FIRST_SLOT + i] = probe.cubeView();
        // Ends as the number of records written, which later picks the program.
        constants.probeCount = i + 1;
    }
    constants.lastMipLevel = uint32_t(probeSet->lastMipLevel);
    constants.hasGlobalProbe = global ? 1 : 0;
    cubes[GLOBAL_PROBE_SLOT] = global ? global->cubeView() : nullptr;
    return true;
}

// Writes the probes' specular light to a target of its own and then adds it to the lit colour. The
// target keeps the term, because the linear reflections read it afterwards.
void LightPass::addIndirectSpecular(DeviceContext& context, const GBuffer& gBuffer,
                                    const ProbeCubes& cubes) {
    {
        // The inner block ends this pass before the next one reads its target: Direct3D 11 does
        // not allow a texture to be a render target and a shader input at once.
        RenderPass pass(context, {.name = "indirect specular",
                                  .targets = {indirectSpecularTarget().renderTargetView.get()},
                                  .viewport = viewport});
        pass.read(GBUFFER_FIRST_SLOT, gBuffer.inputs());
        pass.read(LOCAL_PROBE_FIRST_SLOT, cubes);
        probeConstants.updateForPixelShader(context, PROBE_CONSTANTS_SLOT);
        context.setSampler(ShaderStage::Pixel, PASS_SAMPLER_SLOT, trilinearClamp);
        context.applyProgram(indirectSpecularPrograms[probeConstants.data.probeCount]);
        quad.bindAndDraw(context);
    }
    RenderPass add(context, {.name = "indirect specular",
                             .targets = {lightAccumulationTarget().renderTargetView.get()},
                             .viewport = viewport});
    add.read(FIRST_INPUT_SLOT, {indirectSpecularTarget().shaderResourceView.get()});
    context.applyProgram(programs[Add]);
    quad.bindAndDraw(context);
}

// Comes last because both effects work on the accumulated light. setReflectionMode lets at most
// one of them exist, so one call runs here at the most.
void LightPass::addReflections(DeviceContext& context, const RenderView& view,
                               const GBuffer& gBuffer, bool indirectSpecularAdded) {
    const ReflectionInputs inputs{gBuffer.target0.shaderResourceView.get(),
                                  gBuffer.target2.shaderResourceView.get(),
                                  gBuffer.depth.shaderResourceView.get()};
    if (hiZReflections)
        hiZReflections->render(context, lightAccumulationTarget(), inputs);
    if (!coneTracedReflections || !coneTracedReflections->canRender())
        return;
    // No probe term this frame: nothing an earlier frame left may be read as one.
    if (!indirectSpecularAdded && indirectSpecularTarget().renderTargetView)
        context.immediateContext->ClearRenderTargetView(
            indirectSpecularTarget().renderTargetView.get(), transparentBlack.data());
    // Runs after the clear above, since the indirect specular target is one of its inputs.
    coneTracedReflections->render(context, view.camera->nearZ, view.camera->farZ, inputs,
                                  lightAccumulationTarget(), indirectSpecularTarget());
}

} // namespace Vantor
