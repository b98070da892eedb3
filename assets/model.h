#pragma once

// The model records the renderer reads: the mesh, the material groups and their textures. The
// model classes with their loaders, buffers and keys build on these.

#include "assets/renderable.h"
#include "graphics/pass_program.h"
#include "platform/gpu/d3d11.h"
#include "platform/math/types.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Vantor {

struct Mesh {
    ComPtr<ID3D11Buffer> vertexBuffer;
    uint32_t vertexStride = 0;
    uint16_t meshId = 0;
    ComPtr<ID3D11Buffer> indexBuffer;
    DXGI_FORMAT indexFormat = DXGI_FORMAT_UNKNOWN;
    ID3D11InputLayout* inputLayout = nullptr;
    D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
};

struct TextureBinding {
    ID3D11ShaderResourceView* view = nullptr;
    uint16_t textureId = 0;
};

struct MaterialGroup {
    std::vector<PassProgram*> programs;
    PassProgram* shadowProgram = nullptr;
    // Vertex, hull, domain, geometry, pixel, compute.
    std::array<std::vector<TextureBinding>, 6> textures;
    std::array<float4, 7> materialConstants{
        float4{0, 0, 0, 1}, float4{0, 0, 0, 0}, float4{0, 0, 0, 0}, float4{1, 0, 0, 0},
        float4{0, 1, 0, 0}, float4{0, 0, 1, 0}, float4{0, 0, 0, 1}};
    uint32_t subsetId = 0;
    uint32_t baseVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t startIndex = 0;
    uint32_t indexCount = 0;
    uint32_t programCount = 0;
    bool deferred = true;
    bool enabled = true;
};

class BaseModel : public IRenderable {
public:
    Mesh mesh;
    std::vector<MaterialGroup> materialGroups;
    uint32_t materialGroupCount = 0;
    std::vector<uint16_t> indices16;
    std::vector<uint32_t> indices32;
    QueueKey deferredKey;
    QueueKey forwardKey;
    QueueKey shadowKey;
    bool inDeferredQueue = false;
    bool inForwardQueue = false;
    bool castsShadow = false;
};

} // namespace Vantor
