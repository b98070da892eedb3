#pragma once

// What every full-screen effect shares: the quad it draws, its pass programs and its viewports.

#include "graphics/pass_program.h"
#include "platform/gpu/d3d11.h"

#include <cstdint>

namespace Vantor {

class DeviceContext;
class GraphicsDevice;

// The shared full-screen quad as a pass sees it: the buffers and layout of a mesh owned
// elsewhere, held as plain pointers. The owner keeps the mesh alive as long as its passes.
struct FullScreenQuadView {
    // Any mesh record with the fields DeviceContext::bindMesh reads and an index count.
    template <class Mesh> static FullScreenQuadView of(const Mesh& mesh) {
        return {raw(mesh.vertexBuffer), mesh.vertexStride, raw(mesh.indexBuffer), mesh.indexFormat,
                raw(mesh.inputLayout),  mesh.topology,     mesh.indexCount};
    }

    void bind(DeviceContext& context) const;
    // One indexed draw of the whole quad; the quad must be bound.
    void draw(DeviceContext& context) const;

    ID3D11Buffer* vertexBuffer = nullptr;
    uint32_t vertexStride = 0;
    ID3D11Buffer* indexBuffer = nullptr;
    DXGI_FORMAT indexFormat = DXGI_FORMAT_R16_UINT;
    ID3D11InputLayout* inputLayout = nullptr;
    D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    uint32_t indexCount = 0;

private:
    template <class T> static T* raw(const ComPtr<T>& pointer) { return pointer.get(); }
    template <class T> static T* raw(T* pointer) { return pointer; }
};

// A full-screen pass program: the two shaders from the cache (a missing one stays null), the
// CullBack rasterizer state, default blend and depth-stencil states, and the next program id.
PassProgram fullScreenProgram(GraphicsDevice& device, const char* vertexShaderPath,
                              const char* pixelShaderPath);

// The viewport covering a target of the given size, depth 0 to 1.
D3D11_VIEWPORT targetViewport(uint32_t width, uint32_t height);

} // namespace Vantor
