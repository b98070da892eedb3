/*
 * Draws a planet's sky behind the scene: the atmosphere, the sun's disc and light streaks from the
 * sun. Construction loads the scattering tables from the cache or queues their computation, which
 * continuePrecompute then issues in slices of time. The sun is one directional light; rotateSun
 * turns it and derives its colour, and the change reaches the GPU when bindViewConstants next
 * uploads the constants. For each view, renderBackground binds those constants, then draws the
 * atmosphere with the disc, then the streaks, which read the image the atmosphere step has just
 * left in atmosphereTarget. Probe faces get the atmosphere alone.
 */
#include "sky/planet_sky.h"

#include "assets/full_screen_quad.h"
#include "cameras/base_camera.h"
#include "effects/full_screen_pass.h"
#include "graphics/device_context.h"
#include "graphics/graphics_device.h"
#include "graphics/render_pass.h"
#include "graphics/render_state_presets.h"
#include "platform/gpu/gpu_wait.h"
#include "renderer/g_buffer.h"
#include "renderer/render_view.h"
#include "shaders/Include/binding_slots.h"
#include "simulation/math_functions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

namespace Vantor {

namespace {

constexpr const char* passName = "sky";
// Floating point, because the sun's and the sky's light go well above 1 and must reach the
// additive passes unclipped.
constexpr DXGI_FORMAT imageFormat = DXGI_FORMAT_R16G16B16A16_FLOAT;
// Full precision, so that a read of the slice gives what a read of the table would.
constexpr DXGI_FORMAT sliceFormat = DXGI_FORMAT_R32G32B32A32_FLOAT;
constexpr uint32_t sunTextureSize = 256;

// The ends of the blend in sunRadianceAtElevation: colour and intensity are interpolated
// separately and multiplied afterwards.
const float3 horizonColour{0.85f, 0.4f, 0.2f};
const float3 zenithColour{1.0f, 0.8f, 0.5f};
constexpr float horizonIntensity = 10.0f, zenithIntensity = 60.0f;

// R^T v for the upper 3 x 3 of R.
float3 transposeRotate(const Matrix4x4& rotation, float3 v) {
    // Dots v with column j instead of row j. For a pure rotation the transpose is the inverse, so
    // this undoes rotateByRows with the same matrix.
    const auto column = [&](int j) {
        return rotation.m[0][j] * v.x + rotation.m[1][j] * v.y + rotation.m[2][j] * v.z;
    };
    return {column(0), column(1), column(2)};
}

ID3D11ShaderResourceView* shaderView(const RenderTexture& texture) {
    return texture.shaderResourceView.get();
}

} // namespace

// `e` is the sine of the sun's elevation: 0 at the horizon, 1 overhead. The result holds colour
// times intensity in xyz and the intensity alone in w. At e = 0.5 the colour is (0.925, 0.6, 0.35)
// and the intensity 35, giving about (32.4, 21, 12.25, 35).
float4 sunRadianceAtElevation(float e) {
    float3 colour;
    float intensity = 0.0f;
    if (e >= 0.0f) {
        colour = horizonColour + (zenithColour - horizonColour) * e;
        intensity = horizonIntensity * (1.0f - e) + zenithIntensity * e;
    } else {
        // Below the horizon the light is gone by e = -0.125. Colour and intensity both shrink by 1
        // - t, so their product falls with the square: at e = -0.0625, t is 0.5 and a quarter of
        // the horizon's radiance is left. At e = 0 both branches agree, so a setting sun does not
        // jump.
        const float t = std::clamp(std::fabs(8.0f * e), 0.0f, 1.0f);
        colour = horizonColour * (1.0f - t);
        intensity = horizonIntensity * (1.0f - t);
    }
    const float3 radiance = colour * intensity;
    return {radiance.x, radiance.y, radiance.z, intensity};
}

// Places the sun's quad 150 units from the camera along `d`, the direction towards the sun, and
// turns it to face along that line. Because it follows the camera's position, moving the camera
// never brings the sun nearer.
Matrix4x4 sunWorldMatrix(float3 cameraPosition, float3 d) {
    d = normalize3(d);
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    // The reference is the axis on which `d` has its smallest component, so it is never parallel
    // to `d` and the cross product cannot vanish. For d = (0, 1, 0) the z axis is taken and right
    // becomes (1, 0, 0).
    float3 reference{1.0f, 0.0f, 0.0f};
    if (ay <= ax && ay <= az)
        reference = {0.0f, 1.0f, 0.0f};
    else if (az <= ax && az <= ay)
        reference = {0.0f, 0.0f, 1.0f};
    const float3 right = normalize3(cross(d, reference));
    const float3 up = normalize3(cross(d, right));
    const float3 position = cameraPosition + d * 150.0f;
    constexpr float scale = 3.0f;
    // The basis vectors are the columns and the translation is the last column, the layout
    // projectToScreen relies on.
    return {{{right.x * scale, up.x * scale, d.x * scale, position.x},
             {right.y * scale, up.y * scale, d.y * scale, position.y},
             {right.z * scale, up.z * scale, d.z * scale, position.z},
             {0.0f, 0.0f, 0.0f, 1.0f}}};
}

// The last column of `m` is where the matrix sends the local origin, so this is the screen
// position of the quad's centre. Clip coordinates from -1 to 1 become 0 to 1 with y pointing down:
// (0, 0) gives (0.5, 0.5) and (-1, 1) gives (0, 0). Under a perspective projection a centre behind
// the camera has a negative w and comes out mirrored, so the result needs sunInFront beside it.
float2 projectToScreen(const Matrix4x4& m) {
    const float w = m.m[3][3];
    const float x = m.m[0][3] / w, y = m.m[1][3] / w;
    return {(x + 1.0f) * 0.5f, (1.0f - y) * 0.5f};
}

PlanetSky::PlanetSky(GraphicsDevice& device, const FullScreenQuad& quad, uint32_t width,
                     uint32_t height, uint32_t probeSize, const std::filesystem::path& cacheFolder)
    : device(device), quad(quad), atmosphere(device, quad),
      skyConstants(device.ownConstantBuffer<SkyConstants>()),
      skyViewConstants(device.ownConstantBuffer<SkyViewConstants>()),
      clampSampler(device.samplerStates.get(RenderStatePresets::BilinearClamp)),
      lightStreaks(device, width, height, quad), probeSize(probeSize) {
    // Without a folder cacheFile stays empty, which turns off both the load here and the store in
    // continuePrecompute.
    if (!cacheFolder.empty())
        cacheFile = cacheFolder / cacheFileName;
    loadedFromCache = !cacheFile.empty() && atmosphere.loadFrom(cacheFile);
    if (!loadedFromCache)
        atmosphere.beginPrecompute();
    // At least 1, because precomputeProgress divides by it and tables from the cache leave no
    // steps to count.
    stepCount = std::max(atmosphere.precomputeStepsLeft(), 1u);

    programs.atmosphere =
        fullScreenProgram(device, PassthroughVertexShader::viewRay,
                          "Shaders/Core/Sky/AtmosphericScattering/AtmosphericScattering_PS.cso");
    programs.add = fullScreenProgram(device, PassthroughVertexShader::position,
                                     "Shaders/Core/Passthrough/Pixel/PosHLoadTex_PS.cso");
    programs.add.blendState = device.blendStates.get(RenderStatePresets::AdditiveBlend);
    // Copied once the atmosphere program is built and the additive blend state is set on `add`;
    // the two variants differ only in blending.
    programs.atmosphereAdded = programs.atmosphere;
    programs.atmosphereAdded.blendState = programs.add.blendState;
    programs.createSun =
        fullScreenProgram(device, PassthroughVertexShader::textured,
                          "Shaders/Core/Sky/AtmosphericScattering/CreateSun_PS.cso");
    programs.sunPass =
        fullScreenProgram(device, "Shaders/Core/Sky/AtmosphericScattering/SunPass_VS.cso",
                          "Shaders/Core/Sky/AtmosphericScattering/SunPass_PS.cso");
    // The quad is drawn from either side, so the winding that sunWorldMatrix produces does not
    // matter.
    programs.sunPass.rasterizerState = device.rasterizerStates.get(RenderStatePresets::CullNone);
    programs.sunPass.blendState = device.blendStates.get(RenderStatePresets::AdditiveBlend);
    programs.sunPass.depthStencilState =
        device.depthStencilStates.get(RenderStatePresets::DepthLessEqualNoWrite);
    programs.skyMask = fullScreenProgram(device, "Shaders/Core/Passthrough/Vertex/Pos1MaxZ_VS.cso",
                                         "Shaders/Core/Passthrough/Pixel/PosHLoadTex_PS.cso");
    programs.skyMask.depthStencilState =
        device.depthStencilStates.get(RenderStatePresets::DepthLessEqualNoWrite);
    programs.inscatterSlice =
        fullScreenProgram(device, PassthroughVertexShader::position,
                          "Shaders/Core/Sky/AtmosphericScattering/InscatterSlice_PS.cso");

    // The sun as a light: a shadow-casting directional light whose direction the observer's
    // frame turns; its colour follows from its elevation.
    sunLight.position = {};
    sunLight.range = 650.0f;
    sunLight.lightType = LightType::Directional;
    sunLight.shadowMode = 1;
    const float3 initial = normalize3({1.01f, -1.0f, 0.0f});
    sunLight.direction = rotateByRows(atmosphere.constants.data.observerRotation, initial);
    // A turn by zero leaves the direction as it is and sets the colour that belongs to it, which
    // skyBlock needs below.
    rotateSun(0.0f, 0.0f, false);

    drawSunTexture();
    resize(width, height);
    // One texel for each nu and mu step of the inscatter table. The size does not depend on the
    // screen, so resize leaves this texture alone.
    inscatterSlice = RenderTexture(device, atmosphere.constants.data.resNu,
                                   atmosphere.constants.data.resMu, sliceFormat);
    atmosphere.updateSkyBlock(skyBlock());
    // The key is built once, after the program has its id, and enqueue reuses it. The id is
    // widened first so that the shift by 41 is done in 64 bits.
    queueKey.high = (uint64_t{programs.atmosphere.id} << 41) | (uint64_t{1} << 62);
    queueKey.low = 0x7FFFFFFF80000000ull;
}

// ---------------------------------------------------------------------------------------------
// Tables

bool PlanetSky::continuePrecompute(std::chrono::milliseconds budget) {
    if (tablesReady())
        return true;
    const auto start = std::chrono::steady_clock::now();
    // The test comes after the draw, so even a budget of zero makes progress, and a call can
    // overrun by up to one draw. With 4 ms and draws of 3 ms, two are issued and the call ends
    // after about 6 ms.
    do {
        atmosphere.runPrecomputeSteps(1);
        // Each draw is seen through before the clock is read, so the budget holds.
        Platform::Gpu::waitForGpu(device.context.immediateContext.get());
    } while (!tablesReady() && std::chrono::steady_clock::now() - start < budget);
    // Reached only by the call that finishes the tables: later calls, and tables loaded from the
    // cache, return at the top, so the file is written once.
    if (tablesReady() && !cacheFile.empty())
        atmosphere.storeIn(cacheFile);
    return tablesReady();
}

float PlanetSky::precomputeProgress() const {
    // With 40 steps queued and 10 left this is 0.75; with tables from the cache it is 1 - 0/1 = 1.
    return 1.0f - float(atmosphere.precomputeStepsLeft()) / float(stepCount);
}

// ---------------------------------------------------------------------------------------------
// Sun

void PlanetSky::drawSunTexture() {
    sunTexture =
        RenderTexture(device, sunTextureSize, sunTextureSize, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    // Nothing may have bound the quad yet: with the tables from the cache no draw came before.
    quad.bind(device.context);
    drawFullScreen(device.context, quad,
                   {.name = passName,
                    .targets = {sunTexture.renderTargetView.get()},
                    .viewport = targetViewport(sunTextureSize, sunTextureSize),
                    .clearColour = transparentBlack},
                   {}, programs.createSun);
}

// Turns the sun by dt * rate radians about the z axis of the observer's frame: the direction is
// taken out of that frame's rotation, turned in the xy plane and rotated back. A quarter turn
// takes (1, 0, 0) to (0, 1, 0) there. Only sunLight changes here.
void PlanetSky::rotateSun(float dt, float rate, bool reverse) {
    float theta = dt * rate;
    if (reverse)
        theta = -theta;
    const Matrix4x4& rotation = atmosphere.constants.data.observerRotation;
    const float3 p = transposeRotate(rotation, normalize3(sunLight.direction));
    const float c = std::cos(theta), s = std::sin(theta);
    const float3 q{p.x * c - p.y * s, p.x * s + p.y * c, p.z};
    sunLight.direction = normalize3(rotateByRows(rotation, q));
    // The direction is the way the light travels, so a sun overhead has y = -1 and the negated y
    // is the sine of its elevation. It must be of unit length for that, hence the normalization
    // above.
    sunLight.colour = sunRadianceAtElevation(-sunLight.direction.y);
}

std::array<float4, 4> PlanetSky::skyBlock() const {
    const float3 d = sunLight.direction;
    // The direction goes in unturned, since updateSkyBlock applies the observer's rotation itself;
    // turning it here would apply it twice. The two integers keep their bits inside the float
    // slots: a numeric conversion would turn a shadowMode of 1 into the bits 0x3F800000.
    return {sunLight.colour,
            {sunLight.position.x, sunLight.position.y, sunLight.position.z, sunLight.range},
            {d.x, d.y, d.z, sunLight.outerAngle},
            {sunLight.innerAngle, sunLight.falloff, std::bit_cast<float>(sunLight.lightType),
             std::bit_cast<float>(sunLight.shadowMode)}};
}

void PlanetSky::resize(uint32_t newWidth, uint32_t newHeight) {
    width = newWidth;
    height = newHeight;
    lightStreaks.resize(width, height);
    // The old textures are let go before the new ones are created, so that this object does not
    // hold both sizes at once.
    atmosphereTarget = RenderTexture();
    sunTarget = RenderTexture();
    atmosphereTarget = RenderTexture(device, width, height, imageFormat);
    sunTarget = RenderTexture(device, width, height, imageFormat);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void PlanetSky::enqueue(RenderQueue&, RenderQueue& backgroundQueue, RenderQueue&, uint32_t,
                        uint32_t index) {
    backgroundQueue.push_back({queueKey, index});
}

void PlanetSky::renderBackground(DeviceContext& context, EntityRecord&, const RenderView& view) {
    if (!view.camera || !view.gBuffer || !view.target)
        return;
    const bool probeFace = view.viewKind == RenderView::probeFaceView;
    bindViewConstants(context, view);
    // One matrix serves the disc and the streaks, so the streaks start at the disc's centre. The
    // light's direction is negated to point at the sun.
    const Matrix4x4 sunMatrix = multiply4x4(view.camera->viewProjection,
                                            sunWorldMatrix(view.camera->position, -sunDirection()));
    const bool streaks = !probeFace && lightStreaksEnabled;
    // The separate image is kept only when drawStreaks will read it; otherwise the atmosphere goes
    // straight to the view's target and saves a full-screen pass.
    drawAtmosphere(context, view, probeFace, streaks && sunInFront(view), sunMatrix);
    if (streaks)
        drawStreaks(context, view, sunMatrix);
}

bool PlanetSky::sunInFront(const RenderView& view) const {
    return dot(-sunDirection(), view.camera->look) > 0.0f;
}

// The atmosphere's and this view's constants, for the sun's and the atmosphere's passes.
void PlanetSky::bindViewConstants(DeviceContext& context, const RenderView& view) {
    // The block must be written first: both the upload and makeSkyViewConstants read the sun's
    // direction from it.
    atmosphere.updateSkyBlock(skyBlock());
    atmosphere.constants.updateForPixelShader(context, ATMOSPHERE_CONSTANTS_SLOT);
    skyViewConstants.data = makeSkyViewConstants(atmosphere.constants.data, view.camera->position,
                                                 view.camera->inverseView);
    skyViewConstants.updateForPixelShader(context, SKY_VIEW_CONSTANTS_SLOT);
}

// The sun's billboard, dimmed by the air it crosses, added onto `target` where the scene does not
// hide it.
void PlanetSky::drawSun(DeviceContext& context, const RenderView& view, const Matrix4x4& sunMatrix,
                        ID3D11RenderTargetView* target) {
    skyConstants.data = {-sunDirection(), 2.0f * atmosphere.sunIntensity(), view.camera->view,
                         sunMatrix};
    skyConstants.update(context);
    ID3D11Buffer* constants = skyConstants.buffer.get();
    context.immediateContext->VSSetConstantBuffers(SKY_CONSTANTS_SLOT, 1, &constants);
    context.immediateContext->PSSetConstantBuffers(SKY_CONSTANTS_SLOT, 1, &constants);
    RenderPass pass(context, {.name = passName,
                              .targets = {target},
                              .depth = view.gBuffer->depth.depthStencilView.get(),
                              .viewport = targetViewport(width, height)});
    pass.read(SKY_TRANSMITTANCE_SLOT, {atmosphere.transmittanceView()});
    pass.read(SKY_SUN_SLOT, {shaderView(sunTexture)});
    context.applyProgram(programs.sunPass);
    context.setSampler(ShaderStage::Pixel, PASS_SAMPLER_SLOT, clampSampler);
    quad.bindAndDraw(context);
}

// Altitude and sun angle are the same for a whole view, so the atmosphere's pixels can read a
// small 2D texture in place of the packed 4D table. It depends on the view's constants, so it is
// redrawn for each view after bindViewConstants.
void PlanetSky::drawInscatterSlice(DeviceContext& context) {
    drawFullScreen(context, quad,
                   {.name = passName,
                    .targets = {inscatterSlice.renderTargetView.get()},
                    .viewport = targetViewport(inscatterSlice.width, inscatterSlice.height)},
                   {atmosphere.inscatterView()}, programs.inscatterSlice);
}

// The atmosphere added onto the view's target: straight away, or through atmosphereTarget when
// `keepImage` asks for the image (camera views only). Camera views get the sun's disc on top.
void PlanetSky::drawAtmosphere(DeviceContext& context, const RenderView& view, bool probeFace,
                               bool keepImage, const Matrix4x4& sunMatrix) {
    const D3D11_VIEWPORT viewport =
        probeFace ? targetViewport(probeSize, probeSize) : targetViewport(width, height);
    context.setSampler(ShaderStage::Pixel, PASS_SAMPLER_SLOT, clampSampler);
    // Bound once for the slice and for the atmosphere's quad.draw below, neither of which binds it
    // again.
    quad.bind(context);
    drawInscatterSlice(context);
    ID3D11RenderTargetView* target =
        keepImage ? atmosphereTarget.renderTargetView.get() : view.target->renderTargetView.get();
    {
        // This pass reads the scene's depth as a texture, and drawSun binds the same depth for
        // testing, so the pass is closed by its scope before drawSun begins.
        RenderPass pass(context, {.name = passName, .targets = {target}, .viewport = viewport});
        const GBuffer& gBuffer = *view.gBuffer;
        pass.read(SKY_IRRADIANCE_SLOT, {atmosphere.irradianceView(), atmosphere.inscatterView()});
        pass.read(SKY_ALBEDO_SLOT,
                  {shaderView(gBuffer.target1), shaderView(gBuffer.target0),
                   gBuffer.depth.shaderResourceView.get(), shaderView(inscatterSlice)});
        context.applyProgram(keepImage ? programs.atmosphere : programs.atmosphereAdded);
        quad.draw(context);
    }
    if (!probeFace)
        drawSun(context, view, sunMatrix, target);
    if (!keepImage)
        return;
    drawFullScreen(
        context, quad,
        {.name = passName, .targets = {view.target->renderTargetView.get()}, .viewport = viewport},
        {shaderView(atmosphereTarget)}, programs.add);
}

// Light streaks from the sun over the sky, when the sun is in front of the camera; they fade as
// the sun leaves the screen.
void PlanetSky::drawStreaks(DeviceContext& context, const RenderView& view,
                            const Matrix4x4& sunMatrix) {
    sunScreenPosition = projectToScreen(sunMatrix);
    // The same test decides in renderBackground whether atmosphereTarget is filled, so past this
    // point it holds this view's atmosphere and disc. Changing one test without the other would
    // make the streaks read an older image. The screen position above is updated even when no
    // streaks follow.
    if (!sunInFront(view))
        return;
    const float offCentre =
        std::hypot(2.0f * sunScreenPosition.x - 1.0f, 2.0f * sunScreenPosition.y - 1.0f);
    // The offset is 0 at the screen's centre and about 1.41 in a corner. Visibility is full up to
    // about 1.12 and gone from about 2.12; a corner gives about 0.71, so the streaks are still
    // strong as the sun crosses the edge.
    const float visibility = std::clamp(2.1213202f - offCentre, 0.0f, 1.0f);
    {
        // The sky's pixels only: the quad on the far plane passes the depth test where nothing
        // was drawn.
        RenderPass pass(context, {.name = passName,
                                  .targets = {sunTarget.renderTargetView.get()},
                                  .depth = view.gBuffer->depth.depthStencilView.get(),
                                  .viewport = targetViewport(width, height),
                                  .clearColour = transparentBlack});
        // Pixels covered by the scene keep the clear's black and so feed no light into the
        // streaks.
        pass.read(FIRST_INPUT_SLOT, {shaderView(atmosphereTarget)});
        context.applyProgram(programs.skyMask);
        quad.bindAndDraw(context);
    }
    // Blends between two exposures: a sun in the corner gets about 0.00043. At zero visibility the
    // small exposure of 0.000008 remains, not zero.
    lightStreaks.constants.data.exposure = (1.0f - visibility) * 0.000008f + visibility * 0.0006f;
    lightStreaks.render(context, shaderView(sunTarget), view.target->renderTargetView.get(),
                        sunScreenPosition);
}

} // namespace Vantor
