/*
 * Allocates the G-buffer's four colour surfaces and its depth at one common size and hands their
 * shader views out in binding order.
 */
#include "renderer/g_buffer.h"

namespace Vantor {

// Slots from the stride on would be read as another sampler slot's units.
static_assert(GBUFFER_FIRST_SLOT + GBUFFER_SLOT_COUNT <= TEXTURE_UNIT_STRIDE);

// The viewport starts at pixel 0,0 and keeps the full 0 to 1 depth range.
GBuffer::GBuffer(GraphicsDevice& device, uint32_t width, uint32_t height)
    : target0(device, width, height, DXGI_FORMAT_R16G16B16A16_FLOAT),
      target1(device, width, height, DXGI_FORMAT_R8G8B8A8_UNORM),
      target2(device, width, height, DXGI_FORMAT_R8G8B8A8_UNORM),
      target3(device, width, height, DXGI_FORMAT_R16G16_FLOAT),
      depth(device, width, height, DXGI_FORMAT_D32_FLOAT), viewport{0.0f,         0.0f,
                                                                    float(width), float(height),
                                                                    0.0f,         1.0f} {}

// The order is the slot order: depth lands four slots after GBUFFER_FIRST_SLOT. The views stay
// owned by the surfaces.
std::array<ID3D11ShaderResourceView*, GBUFFER_SLOT_COUNT> GBuffer::inputs() const {
    return {target0.shaderResourceView.get(), target1.shaderResourceView.get(),
            target2.shaderResourceView.get(), target3.shaderResourceView.get(),
            depth.shaderResourceView.get()};
}

} // namespace Vantor
