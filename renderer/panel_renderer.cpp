/*
 * Draws Dear ImGui's draw lists with Direct3D 11. The constructor builds the pipeline once, and
 * createFontTexture then gives the atlas the texture its draw commands refer to. Each draw grows
 * the buffers if needed, copies all lists into one vertex and one index buffer, binds the pipeline
 * and issues the commands one by one under their clip rectangles. Afterwards the context's state
 * is cleared, so whatever draws next must bind everything it needs.
 */
#include "renderer/panel_renderer.h"

#include "graphics/graphics_device.h"
#include "graphics/render_state_presets.h"
#include "platform/system/log.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

namespace Vantor {

// Indices are copied byte for byte and bound as R16_UINT, so an ImGui build with 32-bit indices
// has to stop here.
static_assert(sizeof(ImDrawIdx) == 2, "the panel's index buffer holds 16-bit indices");
static_assert(sizeof(ImDrawVert) == 20, "a panel vertex is two float pairs and a packed colour");

PanelRenderer::PanelRenderer(GraphicsDevice& graphicsDevice) : device(&graphicsDevice) {
    if (device->device && device->context.immediateContext)
        createPipeline();
}

void PanelRenderer::fail(const std::string& what) {
    logError("Unable to create the panel renderer's " + what + "; the panel is not drawn.");
    pixelShader = nullptr;
}

void PanelRenderer::createPipeline() {
    VertexShaderEntry* vertex = device->shaders.getVertexShader(vertexShaderPath);
    PixelShaderEntry* pixel = device->shaders.getPixelShader(pixelShaderPath);
    if (!vertex || !pixel)
        return fail("shaders");
    // The offsets must match Vertex as upload fills it: two floats at byte 0, two more at 8 and
    // the packed colour at 16. The UNORM format turns each colour byte from 0 to 255 into 0 to 1.
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    // Direct3D checks the layout against the vertex shader's input signature, which is why the
    // bytecode is passed along.
    inputLayout =
        device->createInputLayout(elements, 3, vertex->bytecode.data(), vertex->bytecodeLength);
    if (!inputLayout)
        return fail("input layout");

    D3D11_BLEND_DESC blend;
    D3D11_RENDER_TARGET_BLEND_DESC& target = blend.RenderTarget[0];
    target.BlendEnable = TRUE;
    target.SrcBlend = D3D11_BLEND_SRC_ALPHA;
    target.DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
    target.SrcBlendAlpha = D3D11_BLEND_ONE;
    target.DestBlendAlpha = D3D11_BLEND_INV_SRC_ALPHA;
    D3D11_RASTERIZER_DESC rasterizer = RenderStatePresets::CullNone;
    // The rectangles set in drawCommands have an effect only with the scissor test on.
    rasterizer.ScissorEnable = TRUE;
    blendState = device->blendStates.get(blend);
    depthStencilState = device->depthStencilStates.get(RenderStatePresets::DepthDisabled);
    rasterizerState = device->rasterizerStates.get(rasterizer);
    samplerState = device->samplerStates.get(RenderStatePresets::BilinearClamp);
    if (!blendState || !depthStencilState || !rasterizerState || !samplerState)
        return fail("render states");
    // The shaders are stored last, after each step that can fail, so pixelShader is set only when
    // the rest of the pipeline exists.
    vertexShader = vertex->shader;
    pixelShader = pixel->shader;
}

bool PanelRenderer::createFontTexture(ImFontAtlas& atlas) {
    if (!ready())
        return false;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = static_cast<UINT>(width);
    desc.Height = static_cast<UINT>(height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    // An immutable texture gets its pixels at creation and cannot be written later, so a rebuilt
    // atlas needs a new texture.
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    D3D11_SUBRESOURCE_DATA data{};
    // The atlas owns these pixels. Creating the texture copies them, so they need to last only for
    // that call.
    data.pSysMem = pixels;
    // Rows are packed at four bytes a texel: a width of 512 gives a pitch of 2048.
    data.SysMemPitch = static_cast<UINT>(width) * 4;
    ComPtr<ID3D11Texture2D> texture = device->createTexture2D(desc, &data);
    if (texture)
        fontTexture = device->createShaderResourceView(texture.get(), nullptr);
    if (!fontTexture) {
        logError("Unable to create the panel's font texture.");
        return false;
    }
    // The ID is the bare view pointer, which drawCommands casts back. It holds no reference, so
    // fontTexture must stay alive while draw data uses it.
    atlas.SetTexID(static_cast<ImTextureID>(fontTexture.get()));
    return true;
}

// Buffers grow to the largest frame seen, with room to spare so a growing panel does not make
// new buffers frame after frame.
bool PanelRenderer::reserve(size_t vertexCount, size_t indexCount) {
    const auto makeBuffer = [&](size_t bytes, UINT bind, ComPtr<ID3D11Buffer>& buffer) {
        D3D11_BUFFER_DESC desc{};
        desc.ByteWidth = static_cast<UINT>(bytes);
        desc.Usage = D3D11_USAGE_DYNAMIC;
        desc.BindFlags = bind;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        buffer = nullptr;
        return SUCCEEDED(device->device->CreateBuffer(&desc, nullptr, buffer.put()));
    };
    if (vertexCount > vertexCapacity) {
        // Capacities count elements, not bytes. A frame with 5000 vertices makes room for 9096,
        // and the next new buffer comes only beyond that.
        vertexCapacity = vertexCount + 4096;
        if (!makeBuffer(vertexCapacity * sizeof(Vertex), D3D11_BIND_VERTEX_BUFFER, vertexBuffer)) {
            // The old buffer is already released, so the capacity drops to 0 and the next call
            // tries again.
            vertexCapacity = 0;
            return false;
        }
    }
    if (indexCount > indexCapacity) {
        indexCapacity = indexCount + 8192;
        if (!makeBuffer(indexCapacity * sizeof(ImDrawIdx), D3D11_BIND_INDEX_BUFFER, indexBuffer)) {
            indexCapacity = 0;
            return false;
        }
    }
    return true;
}

// Vertices go to clip space on the way into the buffer, as the sprite batch's do.
bool PanelRenderer::upload(const ImDrawData& data) {
    ID3D11DeviceContext& context = *device->context.immediateContext;
    D3D11_MAPPED_SUBRESOURCE vertices, indices;
    // Discarding hands out fresh memory, so the GPU can go on reading the last frame's data. The
    // old contents are lost, which is why each frame is written in full.
    if (FAILED(context.Map(vertexBuffer.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &vertices)))
        return false;
    if (FAILED(context.Map(indexBuffer.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &indices))) {
        // The vertex buffer is already mapped here and must not be left so.
        context.Unmap(vertexBuffer.get(), 0);
        return false;
    }
    auto* vertexOut = static_cast<Vertex*>(vertices.pData);
    auto* indexOut = static_cast<ImDrawIdx*>(indices.pData);
    // On a display 1920 wide, x = 960 from the left edge becomes 960 * 2 / 1920 - 1 = 0, the
    // centre. Y is flipped, as it grows downwards in the panel and upwards in clip space. The
    // display size must not be zero, which draw checks first.
    const float scaleX = 2.0f / data.DisplaySize.x, scaleY = 2.0f / data.DisplaySize.y;
    for (int list = 0; list < data.CmdListsCount; ++list) {
        const ImDrawList& drawList = *data.CmdLists[list];
        for (const ImDrawVert& vertex : drawList.VtxBuffer)
            *vertexOut++ = {{(vertex.pos.x - data.DisplayPos.x) * scaleX - 1.0f,
                             1.0f - (vertex.pos.y - data.DisplayPos.y) * scaleY},
                            {vertex.uv.x, vertex.uv.y},
                            vertex.col};
        // Indices stay relative to their own list; drawCommands makes up for that with the base
        // vertex.
        std::memcpy(indexOut, drawList.IdxBuffer.Data,
                    static_cast<size_t>(drawList.IdxBuffer.Size) * sizeof(ImDrawIdx));
        indexOut += drawList.IdxBuffer.Size;
    }
    context.Unmap(vertexBuffer.get(), 0);
    context.Unmap(indexBuffer.get(), 0);
    return true;
}

void PanelRenderer::bindPipeline() {
    ID3D11DeviceContext& context = *device->context.immediateContext;
    context.IASetInputLayout(inputLayout.get());
    context.IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    ID3D11Buffer* vertices = vertexBuffer.get();
    const UINT stride = sizeof(Vertex);
    const UINT offset = 0;
    context.IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
    context.IASetIndexBuffer(indexBuffer.get(), DXGI_FORMAT_R16_UINT, 0);
    context.VSSetShader(vertexShader.get(), nullptr, 0);
    // A hull, domain or geometry shader left bound by an earlier pass would still run on the
    // panel's triangles, so these stages are emptied.
    context.HSSetShader(nullptr, nullptr, 0);
    context.DSSetShader(nullptr, nullptr, 0);
    context.GSSetShader(nullptr, nullptr, 0);
    context.PSSetShader(pixelShader.get(), nullptr, 0);
    context.PSSetSamplers(0, 1, &samplerState);
    context.OMSetBlendState(blendState, nullptr, D3D11_DEFAULT_SAMPLE_MASK);
    context.OMSetDepthStencilState(depthStencilState, 0);
    context.RSSetState(rasterizerState);
    context.RSSetViewports(1, &device->viewport);
}

void PanelRenderer::drawCommands(const ImDrawData& data) {
    ID3D11DeviceContext& context = *device->context.immediateContext;
    const D3D11_VIEWPORT& viewport = device->viewport;
    // These mark where the current list starts in the shared buffers. After a first list of 300
    // indices and 100 vertices, the second list's commands start from index 300 and vertex 100.
    UINT firstIndex = 0;
    INT firstVertex = 0;
    for (int list = 0; list < data.CmdListsCount; ++list) {
        const ImDrawList& drawList = *data.CmdLists[list];
        for (const ImDrawCmd& command : drawList.CmdBuffer) {
            if (command.UserCallback)
                continue; // the panel draws no custom content
            // Clip rectangles are in display coordinates, so the display's origin is taken off
            // before they are limited to the viewport.
            const float left = std::max(command.ClipRect.x - data.DisplayPos.x, 0.0f);
            const float top = std::max(command.ClipRect.y - data.DisplayPos.y, 0.0f);
            const float right = std::min(command.ClipRect.z - data.DisplayPos.x, viewport.Width);
            const float bottom = std::min(command.ClipRect.w - data.DisplayPos.y, viewport.Height);
            // Skipping a command shifts nothing for those after it, since each carries its own
            // offset within the list.
            if (right <= left || bottom <= top || command.ElemCount == 0)
                continue;
            const D3D11_RECT scissor{static_cast<INT>(left), static_cast<INT>(top),
                                     static_cast<INT>(right), static_cast<INT>(bottom)};
            context.RSSetScissorRects(1, &scissor);
            auto* texture = static_cast<ID3D11ShaderResourceView*>(command.TextureId);
            context.PSSetShaderResources(0, 1, &texture);
            context.DrawIndexed(command.ElemCount, firstIndex + command.IdxOffset,
                                firstVertex + static_cast<INT>(command.VtxOffset));
        }
        // Advances by the whole list, in the same order in which upload wrote it.
        firstIndex += static_cast<UINT>(drawList.IdxBuffer.Size);
        firstVertex += drawList.VtxBuffer.Size;
    }
}

void PanelRenderer::draw(const ImDrawData& data) {
    // The order of these checks matters: the display size is tested before upload divides by it,
    // and reserve must have made the buffers before upload maps them. Any failure skips the
    // drawing for this frame.
    if (ready() && data.TotalVtxCount > 0 && data.DisplaySize.x > 0.0f &&
        data.DisplaySize.y > 0.0f &&
        reserve(static_cast<size_t>(data.TotalVtxCount), static_cast<size_t>(data.TotalIdxCount)) &&
        upload(data)) {
        bindPipeline();
        drawCommands(data);
    }
    // This runs even when nothing was drawn. The calls above go straight to the immediate context,
    // so its state and the wrapper's shadow of it are reset together.
    if (device && device->context.immediateContext) {
        device->context.immediateContext->ClearState();
        device->context.resetShadow();
    }
}

} // namespace Vantor
