/*
 * Fills three lookup tables for light scattering in a planet's atmosphere with full-screen draws,
 * and derives the constants a view needs to go with them. The constructor loads the programs and
 * sets the parameters; beginPrecompute then creates the tables and queues the draws, and
 * runPrecomputeSteps runs them in order, at once or a few per call. Later draws read what earlier
 * ones wrote, so the queue order matters. Finished tables can be stored in a file under a key
 * hashed from their parameters and shaders, and loaded again in place of a precomputation.
 */
#include "sky/atmospheric_scattering.h"

#include "assets/full_screen_quad.h"
#include "effects/full_screen_pass.h"
#include "graphics/device_context.h"
#include "graphics/graphics_device.h"
#include "graphics/render_pass.h"
#include "graphics/render_state_presets.h"
#include "shaders/Include/binding_slots.h"
#include "simulation/math_functions.h"
#include "sky/table_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <utility>

namespace Vantor {

namespace {

constexpr const char* shaderFolder = "Shaders/Core/Sky/AtmosphericScattering/";

// The precomputation's pixel shaders, in the order of the Programs record (the two additive
// programs reuse a copy shader each).
constexpr std::array<const char*, 8> precomputeShaders = {
    "Transmittance_PS.cso",      "IrradianceSingle_PS.cso",    "InscatterSingle_PS.cso",
    "CopyIrradiance_PS.cso",     "CopyInscatterSingle_PS.cso", "InscatterMultipleA_PS.cso",
    "IrradianceMultiple_PS.cso", "InscatterMultipleB_PS.cso"};
constexpr const char* copyMultipleShader = "CopyInscatterMultiple_PS.cso";

// Name of the precomputation's draws in the frame timings.
constexpr const char* passName = "sky tables";

PassProgram precomputeProgram(GraphicsDevice& device, const char* pixelShader, bool additive) {
    PassProgram program = fullScreenProgram(device, PassthroughVertexShader::position,
                                            (std::string(shaderFolder) + pixelShader).c_str());
    // Additive blending makes a copy shader add to what the target holds, so such a draw must be
    // queued without a clear.
    if (additive)
        program.blendState = device.blendStates.get(RenderStatePresets::AdditiveBlend);
    return program;
}

// The texels of a texture with RGBA float texels, row by row and slice by slice.
std::vector<float> readTexels(GraphicsDevice& device, ID3D11ShaderResourceView* view) {
    if (!view)
        return {};
    ComPtr<ID3D11Resource> resource;
    view->GetResource(resource.put());
    D3D11_RESOURCE_DIMENSION dimension{};
    resource->GetType(&dimension);
    ID3D11DeviceContext* immediate = device.context.immediateContext.get();
    ComPtr<ID3D11Resource> staging;
    uint32_t width = 0, height = 0, depth = 1;
    // Anything that is not a 3D texture is treated as a 2D one, with the depth left at 1.
    if (dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D) {
        D3D11_TEXTURE3D_DESC desc{};
        static_cast<ID3D11Texture3D*>(resource.get())->GetDesc(&desc);
        width = desc.Width, height = desc.Height, depth = desc.Depth;
        // The GPU's own texture cannot be mapped for reading, so a staging twin is made. It keeps
        // the rest of the description because CopyResource needs matching size and format, and it
        // drops the bind flags because a staging resource may have none.
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        staging = ComPtr<ID3D11Resource>::attach(device.createTexture3D(desc).detach());
    } else {
        D3D11_TEXTURE2D_DESC desc{};
        static_cast<ID3D11Texture2D*>(resource.get())->GetDesc(&desc);
        width = desc.Width, height = desc.Height;
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        staging = ComPtr<ID3D11Resource>::attach(device.createTexture2D(desc).detach());
    }
    if (!staging)
        return {};
    immediate->CopyResource(staging.get(), resource.get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Mapping for reading waits until the GPU has finished the copy, so this stalls the calling
    // thread.
    if (FAILED(immediate->Map(staging.get(), 0, D3D11_MAP_READ, 0, &mapped)))
        return {};
    const size_t rowFloats = size_t{width} * 4;
    std::vector<float> texels(rowFloats * height * depth);
    // The mapped rows and slices may be padded, so each row is found by the pitches and copied on
    // its own. The result is packed tightly: texel (x, y, z) starts at float ((z * height + y) *
    // width + x) * 4.
    for (uint32_t z = 0; z < depth; ++z)
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(&texels[(size_t{z} * height + y) * rowFloats],
                        static_cast<const uint8_t*>(mapped.pData) + size_t{z} * mapped.DepthPitch +
                            size_t{y} * mapped.RowPitch,
                        rowFloats * sizeof(float));
    immediate->Unmap(staging.get(), 0);
    return texels;
}

// Here height is that of one slice, as rowPitch * height is the byte distance between slices. The
// null box means the whole of subresource 0 is written, so texels must hold all the slices.
// UpdateSubresource reports no result, so true means only that there was a texture to write to.
bool writeTexels(GraphicsDevice& device, ID3D11ShaderResourceView* view, uint32_t width,
                 uint32_t height, const std::vector<float>& texels) {
    if (!view)
        return false;
    ComPtr<ID3D11Resource> resource;
    view->GetResource(resource.put());
    const UINT rowPitch = width * 4 * sizeof(float);
    device.context.immediateContext->UpdateSubresource(resource.get(), 0, nullptr, texels.data(),
                                                       rowPitch, rowPitch * height);
    return true;
}

} // namespace

// Spaces the layers evenly in sqrt(r^2 - ground^2), the distance to the horizon, which crowds them
// near the ground. With radii 6360 and 6420, the halfway point t = 0.5 gives r of about 6375.05, a
// quarter of the way up rather than half. layerCount must be at least 2, or the division is by
// zero.
double layerRadius(uint32_t layer, uint32_t layerCount, double groundRadius,
                   double atmosphereRadius) {
    const double t = double(layer) / double(layerCount - 1);
    double r =
        std::sqrt(t * t * (atmosphereRadius * atmosphereRadius - groundRadius * groundRadius) +
                  groundRadius * groundRadius);
    // The two end layers are moved slightly inside the atmosphere so that no distance to a
    // boundary is zero. On a ground of 6360, the 0.01 already gives a horizon distance of about
    // 11.3.
    if (layer == 0)
        r += 0.01;
    else if (layer == layerCount - 1)
        r -= 0.001;
    return r;
}

// Returns ray lengths from radius r: straight up to the top, to the top along the ray that grazes
// the ground, straight down to the ground, and to the horizon. The work is in doubles because 6360
// squared is about 40 million, where neighbouring floats are 4 apart, too coarse for the small
// differences near the ground. A radius below the ground's would give NaN.
float4 layerDistances(double r, double groundRadius, double atmosphereRadius) {
    const double rho = std::sqrt(r * r - groundRadius * groundRadius);
    const double top = std::sqrt(atmosphereRadius * atmosphereRadius - groundRadius * groundRadius);
    return {float(atmosphereRadius - r), float(rho + top), float(r - groundRadius), float(rho)};
}

// Builds the rotation that carries +y onto up, turning about the axis y x up by the angle between
// them. For up = (1, 0, 0) the axis is (0, 0, -1) and the angle 90 degrees, so m[0][1] becomes 1
// and +y lands on +x.
Matrix4x4 rotationFromYTo(float3 up) {
    const Matrix4x4 halfTurnAboutX{
        {{1, 0, 0, 0}, {0, -1, 8.74e-8f, 0}, {0, -8.74e-8f, -1, 0}, {0, 0, 0, 1}}};
    const float3 n = normalize3(up);
    // Dropping the signs lets one test catch both directions along the y axis, where the cross
    // product below would vanish.
    const float3 absolute = normalize3({std::fabs(up.x), std::fabs(up.y), std::fabs(up.z)});
    if (absolute.x == 0.0f && absolute.y == 1.0f && absolute.z == 0.0f) {
        if (n.x == 0.0f && n.y == 1.0f && n.z == 0.0f)
            return Matrix4x4::identity();
        return halfTurnAboutX;
    }
    const float3 axis = normalize3(cross({0.0f, 1.0f, 0.0f}, n));
    // An up within float precision of the y axis leaves no axis to turn about: the formula below
    // would then give the point reflection -I for a downward up, not a rotation.
    if (axis.x == 0.0f && axis.y == 0.0f && axis.z == 0.0f)
        return n.y > 0.0f ? Matrix4x4::identity() : halfTurnAboutX;
    const float angle = std::acos(n.y);
    const float c = std::cos(angle), s = std::sin(angle), k = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    return {{{x * x * k + c, x * y * k - z * s, x * z * k + y * s, 0},
             {x * y * k + z * s, y * y * k + c, y * z * k - x * s, 0},
             {x * z * k - y * s, y * z * k + x * s, z * z * k + c, 0},
             {0, 0, 0, 1}}};
}

// Uses only the upper 3 x 3 part, so a translation in the matrix has no effect.
float3 rotateByRows(const Matrix4x4& rotation, float3 v) {
    const auto row = [&](int i) {
        return rotation.m[i][0] * v.x + rotation.m[i][1] * v.y + rotation.m[i][2] * v.z;
    };
    return {row(0), row(1), row(2)};
}

SkyViewConstants makeSkyViewConstants(const AtmosphereConstants& atmosphere, float3 cameraPosition,
                                      const Matrix4x4& inverseView) {
    SkyViewConstants sky;
    // The inverse view is applied first, taking view space to world space, and the observer's
    // rotation then takes that to the planet's frame.
    sky.viewToPlanet = multiply4x4(atmosphere.observerRotation, inverseView);
    const float kilometresPerUnit = atmosphere.renderScalars[0];
    // The camera offset is turned into the planet's frame before it is scaled. At the default
    // scale of 0.001, a camera 2000 units from the origin shifts the observer by 2.
    sky.observerPosition =
        atmosphere.observerPosition +
        rotateByRows(atmosphere.observerRotation, cameraPosition) * kilometresPerUnit;
    // Keeps the radius above the ground even when the camera is below it, so that the height stays
    // positive and the division by the radius stays defined. The position itself is left as it is.
    sky.observerRadius = std::max(length(sky.observerPosition), atmosphere.groundRadius + 0.01f);
    // The sky block's row 2 holds the direction sunlight travels, already turned into the
    // planet's frame by updateSkyBlock.
    const float4 travel = atmosphere.skyBlock[2];
    sky.toSun = -normalize3({travel.x, travel.y, travel.z});
    sky.sunCosine = dot(sky.observerPosition, sky.toSun) / sky.observerRadius;
    const float height = sky.observerRadius - atmosphere.groundRadius;
    // Both densities fall off exponentially with height. At a height of 8 with the default
    // parameters, the Rayleigh part is down to about 0.37 of its ground value and the Mie part to
    // about 0.001.
    sky.extinction =
        atmosphere.rayleighScattering * std::exp(-height / atmosphere.rayleighScaleHeight) +
        atmosphere.mieExtinction * std::exp(-height / atmosphere.mieScaleHeight);
    // Fades smoothly from 0 with the sun at the horizon to 1 at a cosine of 0.02, about 1.1
    // degrees above it. A cosine of 0.01 gives t = 0.5 and a result of 0.5.
    const float t = std::clamp(sky.sunCosine / 0.02f, 0.0f, 1.0f);
    sky.sunAbove = t * t * (3.0f - 2.0f * t);
    const float3 rayleigh = atmosphere.rayleighScattering, mie = atmosphere.mieScattering;
    // Each channel's Mie to Rayleigh ratio relative to that of red. The default Mie scattering is
    // equal in all channels and cancels out, which leaves about 0.43 for green and 0.18 for blue.
    // The divisors, Mie red and Rayleigh green and blue, must not be zero.
    sky.mieColourRatio = {1.0f, rayleigh.x / rayleigh.y * (mie.y / mie.x),
                          rayleigh.x / rayleigh.z * (mie.z / mie.x)};
    return sky;
}

AtmosphericScattering::AtmosphericScattering(GraphicsDevice& device, const FullScreenQuad& quad)
    : constants(device.ownConstantBuffer<AtmosphereConstants>()), device(device), quad(quad),
      sampler(device.samplerStates.get(RenderStatePresets::BilinearClamp)) {
    // The indices follow the order of precomputeShaders, so a change to that array has to be
    // matched here.
    programs.transmittance = precomputeProgram(device, precomputeShaders[0], false);
    programs.singleIrradiance = precomputeProgram(device, precomputeShaders[1], false);
    programs.singleInscatter = precomputeProgram(device, precomputeShaders[2], false);
    programs.copyIrradiance = precomputeProgram(device, precomputeShaders[3], false);
    programs.copySingleInscatter = precomputeProgram(device, precomputeShaders[4], false);
    programs.multipleInscatterA = precomputeProgram(device, precomputeShaders[5], false);
    programs.multipleIrradiance = precomputeProgram(device, precomputeShaders[6], false);
    programs.multipleInscatterB = precomputeProgram(device, precomputeShaders[7], false);
    programs.addIrradiance = precomputeProgram(device, precomputeShaders[3], true);
    programs.addMultipleInscatter = precomputeProgram(device, copyMultipleShader, true);
    setParameters();
}

void AtmosphericScattering::setParameters() {
    AtmosphereConstants& c = constants.data;
    c.rayleighScattering = {0.0058f, 0.0135f, 0.0331f};
    c.rayleighScaleHeight = 8.0f;
    c.mieScattering = {0.004f, 0.004f, 0.004f};
    c.mieScaleHeight = 1.2f;
    // Extinction is scattering plus absorption; dividing by 0.9 makes scattering nine tenths of
    // it, so 0.004 gives about 0.00444.
    c.mieExtinction = {0.004f / 0.9f, 0.004f / 0.9f, 0.004f / 0.9f};
    c.mieAsymmetry = 0.8f;
    c.groundRadius = 6360.0f;
    c.atmosphereRadius = 6420.0f;
    c.limitRadius = 6421.0f;
    c.groundReflectance = 0.1f;
    // The shaders receive the same sizes that createTables uses, so the two cannot drift apart.
    c.transmittanceSize[0] = transmittanceWidth;
    c.transmittanceSize[1] = transmittanceHeight;
    c.irradianceSize[0] = irradianceWidth;
    c.irradianceSize[1] = irradianceHeight;
    c.resR = resR;
    c.resMu = resMu;
    c.resMuS = resMuS;
    c.resNu = resNu;
    c.transmittanceSamples = 500;
    c.inscatterSamples = 50;
    c.inscatterSphericalSamples = 16;
    c.irradianceSamples = 32;
    setObserver({0.0f, 1.0f, 0.15f}, 6360.1f);
    // 999.99994 is the largest float below 1000.
    const float scalars[5] = {0.001f, std::nextafter(1000.0f, 0.0f), 200.0f, 0.002f, 0.004f};
    // The first of these, 0.001, is the scale makeSkyViewConstants applies to the camera position.
    std::copy(std::begin(scalars), std::end(scalars), c.renderScalars);
}

// The length of up and the sign of radius do not matter. The sky block holds a sun direction
// turned by the rotation set here, so updateSkyBlock has to run again after the observer changes.
void AtmosphericScattering::setObserver(float3 up, float radius) {
    constants.data.observerPosition = normalize3(up) * std::fabs(radius);
    constants.data.observerRotation = rotationFromYTo(up);
}

void AtmosphericScattering::updateSkyBlock(const std::array<float4, 4>& block) {
    float4* rows = constants.data.skyBlock;
    rows[0] = block[0];
    rows[1] = block[1];
    // Row 2 is turned from the caller's copy rather than from the stored one, so repeated calls do
    // not add up rotations. Its w passes through unchanged.
    const float3 sun =
        rotateByRows(constants.data.observerRotation, {block[2].x, block[2].y, block[2].z});
    rows[2] = {sun.x, sun.y, sun.z, block[2].w};
    rows[3] = block[3];
}

// ---------------------------------------------------------------------------------------------
// Precomputation

void AtmosphericScattering::precompute() {
    beginPrecompute();
    // The count is taken after the queue has been filled, so this one call runs it to the end and
    // releases the temporaries.
    runPrecomputeSteps(uint32_t(steps.size()));
}

// The tables must exist before queueSteps runs, because the queued draws hold plain pointers to
// their views. Steps left from an unfinished run point at the replaced tables and are dropped
// unrun.
void AtmosphericScattering::beginPrecompute() {
    createTables();
    steps.clear();
    nextStep = 0;
    queueSteps();
}

void AtmosphericScattering::createTables() {
    constexpr DXGI_FORMAT format = DXGI_FORMAT_R32G32B32A32_FLOAT;
    transmittance = RenderTexture(device, transmittanceWidth, transmittanceHeight, format);
    irradiance = RenderTexture(device, irradianceWidth, irradianceHeight, format);
    // A table over four parameters is packed into three dimensions: resMuS and resNu share the
    // width, resMu is the height and resR the depth.
    inscatter = RenderTexture3D(device, resMuS * resNu, resMu, resR);
    deltaE = RenderTexture(device, irradianceWidth, irradianceHeight, format);
    deltaSR = RenderTexture3D(device, resMuS * resNu, resMu, resR);
    deltaSM = RenderTexture3D(device, resMuS * resNu, resMu, resR);
    deltaJ = RenderTexture3D(device, resMuS * resNu, resMu, resR);
    layerConstants = device.ownConstantBuffer<LayerConstants>();
}

// Draws still queued would point at the views freed here, so both callers empty the queue first.
void AtmosphericScattering::releaseTemporaries() {
    deltaE = RenderTexture();
    deltaSR = deltaSM = deltaJ = RenderTexture3D();
    layerConstants = ConstantBuffer<LayerConstants>();
}

// Runs at most count steps and returns true once none are left. With ten steps queued, calls with
// a count of 4 return false, false and true. An empty queue also gives true, so true alone does
// not show that tables were made.
bool AtmosphericScattering::runPrecomputeSteps(uint32_t count) {
    for (; count > 0 && nextStep < steps.size(); --count)
        steps[nextStep++]();
    if (nextStep < steps.size())
        return false;
    if (!steps.empty()) {
        // The queue and its position are reset together; otherwise the unsigned subtraction in
        // precomputeStepsLeft would wrap around.
        steps.clear();
        nextStep = 0;
        releaseTemporaries();
    }
    return true;
}

uint32_t AtmosphericScattering::precomputeStepsLeft() const {
    return uint32_t(steps.size() - nextStep);
}

void AtmosphericScattering::queueDraw(Draw draw) {
    // The draw is moved into the closure because it runs after this call has returned. The closure
    // also holds this, so the object has to stay in place while steps remain.
    steps.push_back([this, draw = std::move(draw)] {
        DeviceContext& context = device.context;
        RenderPass pass(
            context, {.name = passName,
                      .targets = {draw.targets[0], draw.targets[1]},
                      .viewport = draw.viewport,
                      .clearColour = draw.clear ? std::optional(transparentBlack) : std::nullopt});
        pass.read(FIRST_INPUT_SLOT, draw.inputs);
        context.applyProgram(*draw.program);
        context.setSampler(ShaderStage::Pixel, PASS_SAMPLER_SLOT, sampler);
        // The parameters are uploaded when the step runs, not when it is queued. Changing them
        // between beginPrecompute and the last step would mix two sets in one result, as the layer
        // radii were already fixed on queueing.
        constants.updateForPixelShader(context, ATMOSPHERE_CONSTANTS_SLOT);
        layerConstants.data = draw.layer;
        layerConstants.updateForPixelShader(context, LAYER_CONSTANTS_SLOT);
        quad.bindAndDraw(context);
    });
}

void AtmosphericScattering::queueFlat(const PassProgram& program, RenderTexture& target, bool clear,
                                      std::vector<ID3D11ShaderResourceView*> inputs,
                                      LayerConstants layer) {
    queueDraw({&program,
               {target.renderTargetView.get(), nullptr},
               targetViewport(target.width, target.height),
               clear,
               std::move(inputs),
               layer});
}

// Queues one draw per depth slice, each with the radius and distances of its layer. A second
// volume, if given, is written by the same draws.
void AtmosphericScattering::queueLayered(const PassProgram& program, RenderTexture3D& target,
                                         bool clear, std::vector<ID3D11ShaderResourceView*> inputs,
                                         float firstOrder, RenderTexture3D* second) {
    const auto slice = [](const RenderTexture3D* volume, uint32_t layer) {
        // Null for an absent second volume or a slice without a view, which leaves that target
        // unset.
        return volume && layer < volume->sliceRenderTargetViews.size()
                   ? volume->sliceRenderTargetViews[layer].get()
                   : nullptr;
    };
    const double ground = constants.data.groundRadius, top = constants.data.atmosphereRadius;
    for (uint32_t layer = 0; layer < resR; ++layer) {
        const double r = layerRadius(layer, resR, ground, top);
        // The inputs are copied into each draw, not moved, because the next layer needs them
        // again.
        queueDraw({&program,
                   {slice(&target, layer), slice(second, layer)},
                   targetViewport(resMuS * resNu, resMu),
                   clear,
                   inputs,
                   {layerDistances(r, ground, top), float(r), int32_t(layer), firstOrder, 0.0f}});
    }
}

// Single scattering; the kept irradiance table starts at zero (it gathers only the multiple
// orders) and the kept inscattering table at single scattering; then orders 2 to 4, each adding
// to both.
void AtmosphericScattering::queueSteps() {
    // In total 11 * resR + 9 draws are queued: 2 * resR + 3 for single scattering and the initial
    // copies, then 3 * resR + 2 for each of the three further orders.
    ID3D11ShaderResourceView* T = transmittance.shaderResourceView.get();
    ID3D11ShaderResourceView* E = deltaE.shaderResourceView.get();
    ID3D11ShaderResourceView* SR = deltaSR.shaderResourceView.get();
    ID3D11ShaderResourceView* SM = deltaSM.shaderResourceView.get();
    ID3D11ShaderResourceView* J = deltaJ.shaderResourceView.get();
    queueFlat(programs.transmittance, transmittance, true, {});
    queueFlat(programs.singleIrradiance, deltaE, true, {T});
    // Fills deltaSR and deltaSM in the same draws. deltaSM is not written again, while deltaSR is
    // replaced in each further order.
    queueLayered(programs.singleInscatter, deltaSR, true, {T}, 0.0f, &deltaSM);
    queueFlat(programs.copyIrradiance, irradiance, true, {E});
    queueLayered(programs.copySingleInscatter, inscatter, true, {SR, SM}, 0.0f);
    for (int order = 2; order <= 4; ++order) {
        // Set for order 2 alone, when the delta tables still hold single scattering; from order 3
        // on, deltaE and deltaSR hold the result of the order before.
        const float first = order == 2 ? 1.0f : 0.0f;
        queueLayered(programs.multipleInscatterA, deltaJ, true, {T, E, SR, SM}, first);
        LayerConstants irradianceLayer{};
        irradianceLayer.firstOrder = first;
        // Must come after the deltaJ draws, which read the previous deltaE, and before deltaSR is
        // overwritten, since it reads the previous order from there.
        queueFlat(programs.multipleIrradiance, deltaE, false, {SR, SM}, irradianceLayer);
        queueLayered(programs.multipleInscatterB, deltaSR, false, {T, J}, first);
        LayerConstants addLayer{};
        addLayer.layer = 1;
        addLayer.copyFactor = 1.0f;
        // No clear here or in the next call: both add this order to what the kept tables have
        // gathered so far.
        queueFlat(programs.addIrradiance, irradiance, false, {E}, addLayer);
        queueLayered(programs.addMultipleInscatter, inscatter, false, {SR}, 0.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// Cache support

std::vector<float> AtmosphericScattering::readTransmittance() const {
    return readTexels(device, transmittance.shaderResourceView.get());
}

std::vector<float> AtmosphericScattering::readIrradiance() const {
    return readTexels(device, irradiance.shaderResourceView.get());
}

std::vector<float> AtmosphericScattering::readInscatter() const {
    return readTexels(device, inscatter.shaderResourceView.get());
}

bool AtmosphericScattering::uploadTables(const std::vector<float>& transmittanceTexels,
                                         const std::vector<float>& irradianceTexels,
                                         const std::vector<float>& inscatterTexels) {
    constexpr size_t texel = 4;
    // The sizes are checked before anything is released, so a mismatch leaves the present tables
    // and any running precomputation untouched.
    if (transmittanceTexels.size() != size_t{transmittanceWidth} * transmittanceHeight * texel ||
        irradianceTexels.size() != size_t{irradianceWidth} * irradianceHeight * texel ||
        inscatterTexels.size() != size_t{resMuS} * resNu * resMu * resR * texel)
        return false;
    constexpr DXGI_FORMAT format = DXGI_FORMAT_R32G32B32A32_FLOAT;
    steps.clear();
    nextStep = 0;
    releaseTemporaries();
    transmittance = RenderTexture(device, transmittanceWidth, transmittanceHeight, format);
    irradiance = RenderTexture(device, irradianceWidth, irradianceHeight, format);
    inscatter = RenderTexture3D(device, resMuS * resNu, resMu, resR);
    // The writes stop at the first failure, so after false the new tables may be partly unfilled.
    return writeTexels(device, transmittance.shaderResourceView.get(), transmittanceWidth,
                       transmittanceHeight, transmittanceTexels) &&
           writeTexels(device, irradiance.shaderResourceView.get(), irradianceWidth,
                       irradianceHeight, irradianceTexels) &&
           writeTexels(device, inscatter.shaderResourceView.get(), resMuS * resNu, resMu,
                       inscatterTexels);
}

namespace {

// The order, transmittance, irradiance, inscattering, is the one loadFrom and storeIn index by, so
// all three must change together.
std::array<TableShape, 3> tableShapes() {
    using A = AtmosphericScattering;
    return {TableShape{A::transmittanceWidth, A::transmittanceHeight, 1},
            TableShape{A::irradianceWidth, A::irradianceHeight, 1},
            TableShape{A::resMuS * A::resNu, A::resMu, A::resR}};
}

} // namespace

bool AtmosphericScattering::programsComplete() const {
    const PassProgram* all[] = {&programs.transmittance,       &programs.singleIrradiance,
                                &programs.singleInscatter,     &programs.copyIrradiance,
                                &programs.copySingleInscatter, &programs.multipleInscatterA,
                                &programs.multipleIrradiance,  &programs.multipleInscatterB,
                                &programs.addIrradiance,       &programs.addMultipleInscatter};
    // A program counts as complete when both its vertex and its pixel shader are there.
    return std::ranges::all_of(all, [](const PassProgram* program) {
        return program->vertexShader && program->pixelShader;
    });
}

bool AtmosphericScattering::loadFrom(const std::filesystem::path& file) {
    const std::optional<std::vector<CachedTable>> tables =
        loadTables(file, tablesKey(), tableShapes());
    // False both when loadTables yields nothing and when the upload fails; the tables are indexed
    // only after the first check has passed.
    return tables && uploadTables((*tables)[0].texels, (*tables)[1].texels, (*tables)[2].texels);
}

void AtmosphericScattering::storeIn(const std::filesystem::path& file) const {
    // Tables drawn without one of the shaders would otherwise be stored under the current key and
    // taken for good ones on the next load.
    if (!programsComplete())
        return;
    const std::array<TableShape, 3> shapes = tableShapes();
    const std::vector<CachedTable> tables = {{shapes[0], readTransmittance()},
                                             {shapes[1], readIrradiance()},
                                             {shapes[2], readInscatter()}};
    storeTables(file, tablesKey(), tables);
}

// Each hash is fed into the next, so the key depends on the revision, the parameters and the
// shader files together, and on their order. A new parameter that affects the tables belongs
// before observerPosition in AtmosphereConstants, or a change to it would leave the key as it was.
uint64_t AtmosphericScattering::tablesKey() const {
    // Bumped when the C++ side of the precomputation (the layers, the pass order) changes.
    constexpr uint32_t precomputationRevision = 2;
    uint64_t hash = hashBytes(std::as_bytes(std::span(&precomputationRevision, 1)));
    // The parameters end where the observer begins: the observer and the sky's block do not
    // change the tables.
    hash = hashBytes(std::as_bytes(std::span(&constants.data, 1))
                         .first(offsetof(AtmosphereConstants, observerPosition)),
                     hash);
    std::vector<std::string> files = {std::string(PassthroughVertexShader::position),
                                      std::string(shaderFolder) + copyMultipleShader};
    for (const char* shader : precomputeShaders)
        files.push_back(std::string(shaderFolder) + shader);
    for (const std::string& file : files) {
        // The compiled shader's bytes are hashed, not its name, so a rebuilt shader that differs
        // gives a new key. A file that cannot be opened adds no bytes and raises no error.
        std::ifstream stream(file, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(stream),
                                      std::istreambuf_iterator<char>()};
        hash = hashBytes(std::as_bytes(std::span(bytes)), hash);
    }
    return hash;
}

} // namespace Vantor
