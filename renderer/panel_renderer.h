#pragma once

#include "platform/gpu/d3d11.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct ImDrawData;
struct ImFontAtlas;

namespace Vantor {

class GraphicsDevice;

// Draws the draw lists of an immediate-mode interface (its vertices in pixels from the top-left
// corner, 16-bit indices, a scissor rectangle and a texture per command) through the device
// layer, over whatever the immediate context's render target holds.
class PanelRenderer {
public:
    static constexpr const char* vertexShaderPath = "Shaders/Core/Interface/Panel_VS.cso";
    static constexpr const char* pixelShaderPath = "Shaders/Core/Interface/Panel_PS.cso";

    // Without a device, or without its shaders (logged once), the renderer draws nothing.
    PanelRenderer() = default;
    explicit PanelRenderer(GraphicsDevice& device);
    PanelRenderer(const PanelRenderer&) = delete;
    PanelRenderer& operator=(const PanelRenderer&) = delete;

    bool ready() const { return pixelShader != nullptr; }
    // Uploads the atlas's glyphs as a texture and stores it as the atlas's texture id. False,
    // with a log line, when the texture cannot be made.
    bool createFontTexture(ImFontAtlas& atlas);
    // Draws every command of `data` onto the render target bound on the immediate context, over
    // the device's viewport. Afterwards the context is cleared and its shadow reset, since the
    // renderer binds its state behind the shadow's back.
    void draw(const ImDrawData& data);

private:
    struct Vertex {
        float position[2];
        float texCoord[2];
        uint32_t colour;
    };

    void createPipeline();
    bool reserve(size_t vertexCount, size_t indexCount);
    bool upload(const ImDrawData& data);
    void bindPipeline();
    void drawCommands(const ImDrawData& data);
    void fail(const std::string& what);

    GraphicsDevice* device = nullptr;
    ComPtr<ID3D11VertexShader> vertexShader;
    ComPtr<ID3D11PixelShader> pixelShader;
    ComPtr<ID3D11InputLayout> inputLayout;
    ComPtr<ID3D11Buffer> vertexBuffer;
    ComPtr<ID3D11Buffer> indexBuffer;
    size_t vertexCapacity = 0;
    size_t indexCapacity = 0;
    ID3D11BlendState* blendState = nullptr;
    ID3D11DepthStencilState* depthStencilState = nullptr;
    ID3D11RasterizerState* rasterizerState = nullptr;
    ID3D11SamplerState* samplerState = nullptr;
    ComPtr<ID3D11ShaderResourceView> fontTexture;
};

} // namespace Vantor
