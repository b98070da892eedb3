#pragma once

#include "platform/gpu/d3d11.h"
#include "platform/math/types.h"
#include "platform/toolkit/sprite_font.h"

#include <cstdint>
#include <vector>

namespace Vantor {

// Draws textured, coloured rectangles in screen pixels (origin at the top-left of the viewport)
// on a device context. Sprites are collected between begin and end and submitted by end, in the
// order they were drawn, with as few draws as texture changes allow. The texture's red channel
// is the coverage: a sprite's pixel is its colour with alpha scaled by the coverage, blended over
// the target. end binds its own shaders, buffers and states directly on the context and leaves
// them bound.
class SpriteBatch {
public:
    static constexpr const char* vertexShaderPath = "Shaders/Core/Toolkit/SpriteBatch_VS.cso";
    static constexpr const char* pixelShaderPath = "Shaders/Core/Toolkit/SpriteBatch_PS.cso";
    // Sprites per draw; more sprites of one texture take several draws.
    static constexpr uint32_t maxSpritesPerDraw = 2048;

    // Throws std::runtime_error when the shaders cannot be read or any object cannot be created.
    explicit SpriteBatch(ID3D11DeviceContext* context);
    SpriteBatch(const SpriteBatch&) = delete;
    SpriteBatch& operator=(const SpriteBatch&) = delete;

    // The viewport the pixel positions refer to; end also binds it.
    void setViewport(const D3D11_VIEWPORT& newViewport) { viewport = newViewport; }

    // Throws std::logic_error when a batch is already open.
    void begin();
    // Queues `source` of `texture` stretched over `destination`. Throws std::logic_error outside
    // begin and end.
    void draw(ID3D11ShaderResourceView* texture, const ScreenRect& destination,
              const AtlasRect& source, float4 colour);
    // Submits the queued sprites and closes the batch. Throws std::logic_error without begin.
    void end();

private:
    struct Sprite {
        ID3D11ShaderResourceView* texture;
        ScreenRect destination;
        AtlasRect source;
        float4 colour;
    };
    struct Vertex {
        float2 position;
        float2 texCoord;
        float4 colour;
    };

    void createShaders(ID3D11Device* device);
    void createBuffers(ID3D11Device* device);
    void createStates(ID3D11Device* device);
    void bindPipeline();
    // Draws sprites [first, last), all of one texture.
    void drawRun(size_t first, size_t last);
    void appendQuad(const Sprite& sprite, float2 textureSize, Vertex* vertices) const;

    ComPtr<ID3D11DeviceContext> context;
    ComPtr<ID3D11VertexShader> vertexShader;
    ComPtr<ID3D11PixelShader> pixelShader;
    ComPtr<ID3D11InputLayout> inputLayout;
    ComPtr<ID3D11Buffer> vertexBuffer;
    ComPtr<ID3D11Buffer> indexBuffer;
    ComPtr<ID3D11BlendState> blendState;
    ComPtr<ID3D11DepthStencilState> depthStencilState;
    ComPtr<ID3D11RasterizerState> rasterizerState;
    ComPtr<ID3D11SamplerState> samplerState;
    D3D11_VIEWPORT viewport{};
    std::vector<Sprite> sprites;
    bool open = false;
};

} // namespace Vantor
