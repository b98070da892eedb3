#include "effects/full_screen_pass.h"

#include "assets/full_screen_quad.h"
#include "graphics/device_context.h"
#include "graphics/graphics_device.h"
#include "graphics/render_state_presets.h"
#include "shaders/Include/binding_slots.h"

namespace Vantor {

PassProgram fullScreenProgram(GraphicsDevice& device, const char* vertexShaderPath,
                              const char* pixelShaderPath) {
    VertexShaderEntry* vertex = device.shaders.getVertexShader(vertexShaderPath);
    PixelShaderEntry* pixel = device.shaders.getPixelShader(pixelShaderPath);
    return PassProgram(vertex ? vertex->shader.get() : nullptr,
                       pixel ? pixel->shader.get() : nullptr,
                       device.rasterizerStates.get(RenderStatePresets::CullBack));
}

D3D11_VIEWPORT targetViewport(uint32_t width, uint32_t height) {
    return {0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
}

void clearTarget(DeviceContext& context, ID3D11RenderTargetView* renderTarget) {
    const float transparentBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (renderTarget)
        context.immediateContext->ClearRenderTargetView(renderTarget, transparentBlack);
}

void setPixelInputs(DeviceContext& context, ID3D11ShaderResourceView* slot0,
                    ID3D11ShaderResourceView* slot1) {
    ID3D11ShaderResourceView* views[2] = {slot0, slot1};
    context.setPixelShaderResources(FIRST_INPUT_SLOT, 2, views);
}

void unbindPixelInputs(DeviceContext& context) {
    setPixelInputs(context, nullptr, nullptr);
}

void drawFullScreen(DeviceContext& context, const FullScreenQuad& quad,
                    ID3D11RenderTargetView* renderTarget, const PassProgram& program) {
    context.immediateContext->OMSetRenderTargets(1, &renderTarget, nullptr);
    context.applyProgram(program);
    quad.draw(context);
    ID3D11RenderTargetView* none = nullptr;
    context.immediateContext->OMSetRenderTargets(1, &none, nullptr);
}

} // namespace Vantor
