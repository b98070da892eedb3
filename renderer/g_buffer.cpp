#include "renderer/g_buffer.h"

#include "graphics/device_context.h"

namespace Vantor {

GBuffer::GBuffer(GraphicsDevice& device, uint32_t width, uint32_t height)
    : target0(device, width, height, DXGI_FORMAT_R16G16B16A16_FLOAT),
      target1(device, width, height, DXGI_FORMAT_R8G8B8A8_UNORM),
      target2(device, width, height, DXGI_FORMAT_R8G8B8A8_UNORM),
      target3(device, width, height, DXGI_FORMAT_R16G16B16A16_FLOAT),
      depth(device, width, height, DXGI_FORMAT_D32_FLOAT), viewport{0.0f,         0.0f,
                                                                    float(width), float(height),
                                                                    0.0f,         1.0f} {}

void GBuffer::bindAsTargets(DeviceContext& context, ID3D11RenderTargetView* extraTarget4,
                            ID3D11RenderTargetView* extraTarget5) {
    ID3D11RenderTargetView* targets[6] = {target0.renderTargetView.get(),
                                          target1.renderTargetView.get(),
                                          target2.renderTargetView.get(),
                                          target3.renderTargetView.get(),
                                          extraTarget4,
                                          extraTarget5};
    ID3D11DeviceContext* immediate = context.immediateContext.get();
    immediate->OMSetRenderTargets(6, targets, depth.depthStencilView.get());
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (ID3D11RenderTargetView* target : targets) {
        if (target)
            immediate->ClearRenderTargetView(target, zero);
    }
    if (depth.depthStencilView)
        immediate->ClearDepthStencilView(depth.depthStencilView.get(),
                                         D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0);
    immediate->RSSetViewports(1, &viewport);
}

void GBuffer::bindAsInputs(DeviceContext& context) {
    ID3D11ShaderResourceView* views[5] = {
        target0.shaderResourceView.get(), target1.shaderResourceView.get(),
        target2.shaderResourceView.get(), target3.shaderResourceView.get(),
        depth.shaderResourceView.get()};
    context.setPixelShaderResources(gBufferFirstInputSlot, 5, views);
}

void GBuffer::unbindInputs(DeviceContext& context) {
    ID3D11ShaderResourceView* none[5] = {};
    context.setPixelShaderResources(gBufferFirstInputSlot, 5, none);
}

} // namespace Vantor
