#include "effects/full_screen_pass.h"

#include "graphics/device_context.h"
#include "graphics/graphics_device.h"
#include "graphics/render_state_presets.h"

namespace Vantor {

void FullScreenQuadView::bind(DeviceContext& context) const {
    context.bindMesh(*this);
}

void FullScreenQuadView::draw(DeviceContext& context) const {
    context.immediateContext->DrawIndexed(indexCount, 0, 0);
}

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

} // namespace Vantor
