/*
 * Collects textured rectangles between begin and end and draws them all in end. Sprites keep the
 * order they were submitted in, and neighbours with the same texture are merged into one indexed
 * draw. The constructor creates the shaders, buffers and states once; each run then rewrites the
 * one vertex buffer, while the index buffer never changes. Creation failures and calls out of
 * order throw, whereas a run that can't be drawn is skipped. The viewport member must hold a
 * positive size by the time end runs, or nothing is drawn.
 */
#include "platform/toolkit/sprite_batch.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace Vantor {

namespace {

std::vector<char> readShader(const char* path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes;
    if (file)
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // A file that can't be opened and an empty one both throw, so callers get at least one byte.
    if (!file || bytes.empty())
        throw std::runtime_error(std::string("Unable to read sprite batch shader ") + path);
    return bytes;
}

// The second argument completes the message, so it names the object being created.
void check(HRESULT result, const char* what) {
    if (FAILED(result))
        throw std::runtime_error(std::string("Unable to create the sprite batch's ") + what);
}

float2 textureSizeOf(ID3D11ShaderResourceView* view) {
    ID3D11Resource* resource = nullptr;
    view->GetResource(&resource);
    // GetResource returns a reference that has to be released; attaching it to a ComPtr does this
    // on both return paths.
    ComPtr<ID3D11Resource> owned = ComPtr<ID3D11Resource>::attach(resource);
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    if (resource)
        resource->GetType(&dimension);
    // Resources other than 2D textures report a zero size, which drawRun takes as a reason to skip
    // the run.
    if (dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D)
        return {0.0f, 0.0f};
    D3D11_TEXTURE2D_DESC desc;
    static_cast<ID3D11Texture2D*>(resource)->GetDesc(&desc);
    return {static_cast<float>(desc.Width), static_cast<float>(desc.Height)};
}

} // namespace

SpriteBatch::SpriteBatch(ID3D11DeviceContext* deviceContext)
    : context(ComPtr<ID3D11DeviceContext>::share(deviceContext)) {
    // The device is needed during construction only; later calls use the context alone.
    ID3D11Device* rawDevice = nullptr;
    context->GetDevice(&rawDevice);
    ComPtr<ID3D11Device> device = ComPtr<ID3D11Device>::attach(rawDevice);
    if (!device)
        throw std::runtime_error("The sprite batch's context has no device");
    createShaders(device.get());
    createBuffers(device.get());
    createStates(device.get());
    // Room for one full draw up front. This is no limit: a batch may hold more sprites, and end
    // splits them.
    sprites.reserve(maxSpritesPerDraw);
}

void SpriteBatch::createShaders(ID3D11Device* device) {
    const std::vector<char> vertexBytes = readShader(vertexShaderPath);
    const std::vector<char> pixelBytes = readShader(pixelShaderPath);
    check(device->CreateVertexShader(vertexBytes.data(), vertexBytes.size(), nullptr,
                                     vertexShader.put()),
          "vertex shader");
    check(
        device->CreatePixelShader(pixelBytes.data(), pixelBytes.size(), nullptr, pixelShader.put()),
        "pixel shader");
    // Offsets follow from the sizes: two floats of position fill bytes 0 to 7, two of texture
    // coordinate 8 to 15, four of colour 16 to 31. They must agree with Vertex as appendQuad fills
    // it and with the vertex shader's inputs.
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    // The vertex shader's bytes are passed because the layout is validated against its input
    // signature.
    check(device->CreateInputLayout(elements, 3, vertexBytes.data(), vertexBytes.size(),
                                    inputLayout.put()),
          "input layout");
}

void SpriteBatch::createBuffers(ID3D11Device* device) {
    D3D11_BUFFER_DESC vertexDesc;
    // Four vertices for each sprite of a full draw. Dynamic usage with CPU write access is what
    // allows drawRun to map the buffer.
    vertexDesc.ByteWidth = static_cast<UINT>(size_t{maxSpritesPerDraw} * 4 * sizeof(Vertex));
    vertexDesc.Usage = D3D11_USAGE_DYNAMIC;
    vertexDesc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    vertexDesc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    check(device->CreateBuffer(&vertexDesc, nullptr, vertexBuffer.put()), "vertex buffer");

    // Two clockwise triangles per quad of corners top-left, top-right, bottom-left, bottom-right.
    std::vector<uint16_t> indices;
    indices.reserve(size_t{maxSpritesPerDraw} * 6);
    for (uint32_t quad = 0; quad < maxSpritesPerDraw; ++quad) {
        // Indices are 16 bits wide, so quad * 4 + 3 must stay within 65535; maxSpritesPerDraw
        // can't exceed 16384. Quad 2 gives 8, 9, 10, 10, 9, 11.
        const auto first = static_cast<uint16_t>(quad * 4);
        for (uint16_t corner : {0, 1, 2, 2, 1, 3})
            indices.push_back(static_cast<uint16_t>(first + corner));
    }
    D3D11_BUFFER_DESC indexDesc;
    indexDesc.ByteWidth = static_cast<UINT>(indices.size() * sizeof(uint16_t));
    // The pattern is the same for every run, so the buffer is filled at creation and never written
    // again.
    indexDesc.Usage = D3D11_USAGE_IMMUTABLE;
    indexDesc.BindFlags = D3D11_BIND_INDEX_BUFFER;
    D3D11_SUBRESOURCE_DATA data;
    data.pSysMem = indices.data();
    check(device->CreateBuffer(&indexDesc, &data, indexBuffer.put()), "index buffer");
}

void SpriteBatch::createStates(ID3D11Device* device) {
    D3D11_BLEND_DESC blend;
    // Colour is blended by straight, not premultiplied, source alpha. The alpha channel uses a
    // factor of one so that coverage adds up: 0.5 drawn over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
    D3D11_RENDER_TARGET_BLEND_DESC& target = blend.RenderTarget[0];
    target.BlendEnable = TRUE;
    target.SrcBlend = D3D11_BLEND_SRC_ALPHA;
    target.DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
    target.SrcBlendAlpha = D3D11_BLEND_ONE;
    target.DestBlendAlpha = D3D11_BLEND_INV_SRC_ALPHA;
    check(device->CreateBlendState(&blend, blendState.put()), "blend state");

    // Without a depth test the order of drawing alone decides what is on top, so later sprites
    // cover earlier ones.
    D3D11_DEPTH_STENCIL_DESC depth;
    depth.DepthEnable = FALSE;
    depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
    check(device->CreateDepthStencilState(&depth, depthStencilState.put()), "depth-stencil state");

    D3D11_RASTERIZER_DESC rasterizer;
    rasterizer.CullMode = D3D11_CULL_NONE;
    check(device->CreateRasterizerState(&rasterizer, rasterizerState.put()), "rasterizer state");

    D3D11_SAMPLER_DESC sampler;
    sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    check(device->CreateSamplerState(&sampler, samplerState.put()), "sampler state");
}

void SpriteBatch::begin() {
    if (open)
        throw std::logic_error("SpriteBatch::begin called twice without end");
    open = true;
}

void SpriteBatch::draw(ID3D11ShaderResourceView* texture, const ScreenRect& destination,
                       const AtlasRect& source, float4 colour) {
    if (!open)
        throw std::logic_error("SpriteBatch::draw called outside begin and end");
    // A null texture or an empty rectangle is dropped without an error, so the stored sprites have
    // a texture and a positive size.
    if (texture && destination.width > 0.0f && destination.height > 0.0f)
        sprites.push_back({texture, destination, source, colour});
}

void SpriteBatch::end() {
    if (!open)
        throw std::logic_error("SpriteBatch::end called without begin");
    // Reset before the early return below, so a batch that draws nothing can still be begun again.
    open = false;
    if (sprites.empty() || viewport.Width <= 0.0f || viewport.Height <= 0.0f) {
        sprites.clear();
        return;
    }
    bindPipeline();
    size_t first = 0;
    for (size_t index = 1; index <= sprites.size(); ++index) {
        // Ends a run at the end of the list, at a change of texture or when the buffers are full.
        // Textures A, A, B, A give the runs [0, 2), [2, 3) and [3, 4); the last A isn't merged
        // with the first, as that would change which sprite covers which. The end test must come
        // first, because sprites[index] doesn't exist there.
        if (index == sprites.size() || sprites[index].texture != sprites[first].texture ||
            index - first == maxSpritesPerDraw) {
            drawRun(first, index);
            first = index;
        }
    }
    sprites.clear();
}

// Replaces the context's state without saving it, so these bindings remain after end and the
// caller must set its own again. Render targets aren't touched: the sprites go to whichever are
// bound.
void SpriteBatch::bindPipeline() {
    ID3D11DeviceContext& target = *context;
    target.IASetInputLayout(inputLayout.get());
    target.IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    ID3D11Buffer* vertices = vertexBuffer.get();
    const UINT stride = sizeof(Vertex);
    const UINT offset = 0;
    target.IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
    target.IASetIndexBuffer(indexBuffer.get(), DXGI_FORMAT_R16_UINT, 0);
    target.VSSetShader(vertexShader.get(), nullptr, 0);
    // Hull, domain and geometry shaders left over from earlier drawing would otherwise still
    // process the quads.
    target.HSSetShader(nullptr, nullptr, 0);
    target.DSSetShader(nullptr, nullptr, 0);
    target.GSSetShader(nullptr, nullptr, 0);
    target.PSSetShader(pixelShader.get(), nullptr, 0);
    ID3D11SamplerState* sampler = samplerState.get();
    target.PSSetSamplers(0, 1, &sampler);
    target.OMSetBlendState(blendState.get(), nullptr, D3D11_DEFAULT_SAMPLE_MASK);
    target.OMSetDepthStencilState(depthStencilState.get(), 0);
    target.RSSetState(rasterizerState.get());
    target.RSSetViewports(1, &viewport);
}

// Draws sprites [first, last), which must share a texture and number at most maxSpritesPerDraw.
void SpriteBatch::drawRun(size_t first, size_t last) {
    ID3D11ShaderResourceView* texture = sprites[first].texture;
    const float2 textureSize = textureSizeOf(texture);
    if (textureSize.x <= 0.0f || textureSize.y <= 0.0f)
        return;
    D3D11_MAPPED_SUBRESOURCE mapped;
    // Discarding gives the buffer fresh memory, so earlier runs the GPU hasn't drawn yet keep
    // their vertices. Each run can therefore start again at vertex 0.
    if (FAILED(context->Map(vertexBuffer.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)))
        return;
    auto* vertices = static_cast<Vertex*>(mapped.pData);
    for (size_t index = first; index < last; ++index)
        appendQuad(sprites[index], textureSize, vertices + (index - first) * 4);
    context->Unmap(vertexBuffer.get(), 0);
    context->PSSetShaderResources(0, 1, &texture);
    // Six indices per sprite, counted from the start of the index buffer.
    context->DrawIndexed(static_cast<UINT>((last - first) * 6), 0, 0);
}

void SpriteBatch::appendQuad(const Sprite& sprite, float2 textureSize, Vertex* vertices) const {
    const ScreenRect& rect = sprite.destination;
    // Maps pixels to clip space, -1 to 1 across the viewport: at a width of 800 with its left edge
    // at 0, x = 200 and width = 400 give -0.5 and 0.5. The division relies on end having turned
    // away an empty viewport.
    const float left = (rect.x - viewport.TopLeftX) / viewport.Width * 2.0f - 1.0f;
    const float right = (rect.x + rect.width - viewport.TopLeftX) / viewport.Width * 2.0f - 1.0f;
    // Screen y runs down and clip y runs up, hence the subtraction from 1: y = 150 in a viewport
    // 600 high gives 0.5.
    const float top = 1.0f - (rect.y - viewport.TopLeftY) / viewport.Height * 2.0f;
    const float bottom = 1.0f - (rect.y + rect.height - viewport.TopLeftY) / viewport.Height * 2.0f;
    // The source rectangle is in texels: x = 64 and width = 64 in a texture 256 wide give 0.25 to
    // 0.5.
    const float u0 = static_cast<float>(sprite.source.x) / textureSize.x;
    const float v0 = static_cast<float>(sprite.source.y) / textureSize.y;
    const float u1 = static_cast<float>(sprite.source.x + sprite.source.width) / textureSize.x;
    const float v1 = static_cast<float>(sprite.source.y + sprite.source.height) / textureSize.y;
    // The corner order must match the index pattern in createBuffers, or the two triangles no
    // longer form the rectangle.
    vertices[0] = {{left, top}, {u0, v0}, sprite.colour};
    vertices[1] = {{right, top}, {u1, v0}, sprite.colour};
    vertices[2] = {{left, bottom}, {u0, v1}, sprite.colour};
    vertices[3] = {{right, bottom}, {u1, v1}, sprite.colour};
}

} // namespace Vantor
