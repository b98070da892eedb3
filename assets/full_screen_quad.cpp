/*
 * Uploads a quad's positions and 16-bit indices once, at construction, and draws them on request.
 * bind has to come before draw, which only issues the indexed call on whatever mesh is bound;
 * bindAndDraw does both.
 */
#include "assets/full_screen_quad.h"

#include "assets/procedural_geometry.h"
#include "graphics/graphics_device.h"
#include "graphics/input_layouts.h"

namespace Vantor {

FullScreenQuad::FullScreenQuad(GraphicsDevice& device) {
    const GeometryData<Pos1_Vertex> quad = toPositionOnly(quadGeometry());
    vertexStride = sizeof(Pos1_Vertex);
    vertexBuffer = device.createVertexBuffer(
        static_cast<uint32_t>(quad.vertices.size() * sizeof(Pos1_Vertex)), quad.vertices.data());
    indexBuffer = device.createIndexBuffer(
        static_cast<uint32_t>(quad.indices.size() * sizeof(uint16_t)), quad.indices.data());
    // Has to describe the same vertex type that the stride and buffer size above are computed
    // from.
    inputLayout = InputLayouts::Pos1_Vertex;
    indexCount = static_cast<uint32_t>(quad.indices.size());
}

void FullScreenQuad::bind(DeviceContext& context) const {
    context.bindMesh(*this);
}

void FullScreenQuad::draw(DeviceContext& context) const {
    context.immediateContext->DrawIndexed(indexCount, 0, 0);
}

void FullScreenQuad::bindAndDraw(DeviceContext& context) const {
    bind(context);
    draw(context);
}

} // namespace Vantor
