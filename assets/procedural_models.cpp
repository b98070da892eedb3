/*
 * Turns the CPU-side shapes into models with buffers on a device. The create functions generate a
 * shape and upload it, while the converters read the arrays back from a model, reduce the vertex
 * format and upload the result. One position-only quad is shared by the whole process; its first
 * request builds it through that same conversion.
 */
#include "assets/procedural_models.h"

#include "assets/procedural_geometry.h"
#include "graphics/graphics_device.h"
#include "graphics/input_layouts.h"

#include <mutex>

namespace Vantor {

namespace {

// Never destroyed: its buffers would otherwise be released after the device that made them.
BasicModel<Pos1_Vertex>& sharedQuad() {
    static auto* quad = new BasicModel<Pos1_Vertex>();
    return *quad;
}

// The layout has to describe the same vertex type as the array handed over, so the two are set
// together here.
void buildShape(GraphicsDevice& device, BasicModel<Pos1Norm1Tex1Tan1_Vertex>& model,
                const ShapeGeometry& shape) {
    model.mesh.inputLayout = InputLayouts::Pos1Norm1Tex1Tan1_Vertex;
    model.createFromGeometry(shape.vertices, shape.indices, device);
}

// Copies the arrays the model holds in memory. Only the 16-bit indices are read, so a source
// without them yields geometry without indices.
ShapeGeometry geometryOf(const BasicModel<Pos1Norm1Tex1Tan1_Vertex>& model) {
    return {model.vertices, model.indices16};
}

} // namespace

void createBox(GraphicsDevice& device, BasicModel<Pos1Norm1Tex1Tan1_Vertex>& model, float width,
               float height, float depth) {
    buildShape(device, model, boxGeometry(width, height, depth));
}

void createSphere(GraphicsDevice& device, BasicModel<Pos1Norm1Tex1Tan1_Vertex>& model) {
    buildShape(device, model, sphereGeometry());
}

void createQuad(GraphicsDevice& device, BasicModel<Pos1Norm1Tex1Tan1_Vertex>& model) {
    buildShape(device, model, quadGeometry());
}

// The target is the shared quad whatever the source is, so a call from elsewhere changes what
// fullScreenQuad hands out.
void toPositionOnly(GraphicsDevice& device, const BasicModel<Pos1Norm1Tex1Tan1_Vertex>& source) {
    const GeometryData<Pos1_Vertex> geometry = toPositionOnly(geometryOf(source));
    BasicModel<Pos1_Vertex>& quad = sharedQuad();
    quad.mesh.inputLayout = InputLayouts::Pos1_Vertex;
    quad.createFromGeometry(geometry.vertices, geometry.indices, device);
}

void toPositionTexCoord(GraphicsDevice& device, BasicModel<Pos1Tex1_Vertex>& target,
                        const BasicModel<Pos1Norm1Tex1Tan1_Vertex>& source) {
    const GeometryData<Pos1Tex1_Vertex> geometry = toPositionTexCoord(geometryOf(source));
    target.mesh.inputLayout = InputLayouts::Pos1Tex1_Vertex;
    target.createFromGeometry(geometry.vertices, geometry.indices, device);
}

const BasicModel<Pos1_Vertex>& fullScreenQuad(GraphicsDevice& device) {
    static std::once_flag built;
    // The first caller's device makes the buffers, and the argument of later calls is not used. If
    // building throws, the flag stays unset and the next call tries again.
    std::call_once(built, [&device] {
        BasicModel<Pos1Norm1Tex1Tan1_Vertex> quad;
        createQuad(device, quad);
        toPositionOnly(device, quad);
    });
    return sharedQuad();
}

} // namespace Vantor
