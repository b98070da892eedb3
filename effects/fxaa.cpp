/*
 * Smooths the edges of an image in up to two full-screen draws that share lumaTarget. The first
 * stores luminance there, unless an earlier pass has already done so, and the second reads the
 * image together with that luminance and writes the output. Filter strength comes from a small
 * preset table copied into the constants, which are uploaded on each render.
 */
#include "effects/fxaa.h"

#include "assets/full_screen_quad.h"
#include "graphics/device_context.h"
#include "graphics/graphics_device.h"
#include "graphics/render_state_presets.h"
#include "shaders/Include/binding_slots.h"

#include <array>

namespace Vantor {

namespace {

struct QualityPreset {
    float subpix, edgeThreshold, edgeThresholdMin;
};

// Indexed by qualityPreset. Going down the rows the edge threshold falls at each step, while the
// other two columns repeat a value once; the default index 3 selects 1.00, 0.063 and 0.0312.
constexpr std::array<QualityPreset, 4> qualityPresets{{
    {0.50f, 0.250f, 0.0833f},
    {0.75f, 0.166f, 0.0833f},
    {0.75f, 0.125f, 0.0625f},
    {1.00f, 0.063f, 0.0312f},
}};

} // namespace

FXAA::FXAA(GraphicsDevice& device, uint32_t width, uint32_t height, const FullScreenQuad& quad)
    : constants(device.ownConstantBuffer<FXAAConstants>()),
      luminanceProgram(fullScreenProgram(device, PassthroughVertexShader::position,
                                         "Shaders/Core/AntiAliasing/FXAA/LuminanceToAlpha_PS.cso")),
      filterProgram(fullScreenProgram(device, PassthroughVertexShader::textured,
                                      "Shaders/Core/AntiAliasing/FXAA/FXAAUltra_PS.cso")),
      sampler(device.samplerStates.get(RenderStatePresets::BilinearClamp)), quad(quad),
      device(device) {
    // The order of these two calls is free, but without the second the constants would keep their
    // zero defaults.
    resize(width, height);
    applyQualityPreset();
}

// Assigning an empty texture first releases the old one before its replacement is created.
void FXAA::resize(uint32_t width, uint32_t height) {
    lumaTarget = RenderTexture();
    lumaTarget = RenderTexture(device, width, height, DXGI_FORMAT_R16_FLOAT);
    viewport = targetViewport(width, height);
}

// Changing qualityPreset alone does nothing until this is called, and the new values reach the GPU
// with the next render. The range check also keeps the table lookup in bounds.
void FXAA::applyQualityPreset() {
    if (qualityPreset >= qualityPresets.size())
        return;
    const QualityPreset& preset = qualityPresets[qualityPreset];
    constants.data.qualitySubpix = preset.subpix;
    constants.data.qualityEdgeThreshold = preset.edgeThreshold;
    constants.data.qualityEdgeThresholdMin = preset.edgeThresholdMin;
}

bool FXAA::render(DeviceContext& context, ID3D11ShaderResourceView* input, RenderTexture& output) {
    return render(context, input, output.renderTargetView.get(), false);
}

// The input must not be the output's texture, as the filter samples one while writing the other.
// The luminance program is required only when this call has to run that pass itself.
bool FXAA::render(DeviceContext& context, ID3D11ShaderResourceView* input,
                  ID3D11RenderTargetView* output, bool lumaWritten) {
    if (!filterProgram.hasVertexAndPixelShaders() ||
        (!lumaWritten && !luminanceProgram.hasVertexAndPixelShaders()))
        return false;
    bindConstants(context);
    quad.bind(context);
    if (!lumaWritten)
        storeLuminance(context, input);
    filterInto(context, input, output);
    return true;
}

void FXAA::bindConstants(DeviceContext& context) {
    constants.updateForPixelShader(context, EFFECT_CONSTANTS_SLOT);
}

void FXAA::storeLuminance(DeviceContext& context, ID3D11ShaderResourceView* input) {
    drawFullScreen(
        context, quad,
        {.name = "fxaa", .targets = {lumaTarget.renderTargetView.get()}, .viewport = viewport},
        {input}, luminanceProgram);
}

// The order of the inputs fixes their slots: the image at the first, the luminance at the next.
// The luminance pass has ended by now, so its target can be read.
void FXAA::filterInto(DeviceContext& context, ID3D11ShaderResourceView* input,
                      ID3D11RenderTargetView* output) {
    context.setSampler(ShaderStage::Pixel, PASS_SAMPLER_SLOT, sampler);
    drawFullScreen(context, quad, {.name = "fxaa", .targets = {output}, .viewport = viewport},
                   {input, lumaTarget.shaderResourceView.get()}, filterProgram);
}

} // namespace Vantor
