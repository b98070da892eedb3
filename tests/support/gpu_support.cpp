/*
 * Wraps the creation, drawing set-up and read-back calls of the D3D11 interface for tests. The
 * creation helpers check results with EXPECT, which records a failure but lets the test run on, so
 * a caller can receive an object that was not created. Read-backs go through `readSubresource`,
 * which copies to a staging texture, maps it and returns the bytes for `readTexture` and
 * `readFloatTexture`. For drawing, `createQuad` makes the buffers and the layout, and `bindQuad`
 * puts them on the context; the draw call itself is left to the test.
 */
#include "support/gpu_support.h"

#include "platform/gpu/diagnostics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace Vantor::Testing {

// Feature level 11.0 is the single level offered, so there is no fallback to a lower one.
GpuDevice createGpuDevice() {
    GpuDevice gpu;
    const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
    const HRESULT result =
        D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1,
                          D3D11_SDK_VERSION, gpu.device.put(), nullptr, gpu.context.put());
    EXPECT_EQ(result, S_OK) << "no OpenGL 4.5 device on the surfaceless display";
    return gpu;
}

// A file that cannot be opened gives an empty vector and no error; the shader loaders turn that
// into a test failure.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> vertexShaderBytes(const std::string& path) {
    std::vector<uint8_t> bytes = readBytes(path);
    EXPECT_FALSE(bytes.empty()) << path;
    return bytes;
}

// The path is added to both checks, so the failure output tells a missing file from bytes the
// device refused, and names the file.
ComPtr<ID3D11VertexShader> loadVertexShader(ID3D11Device* device, const std::string& path) {
    const std::vector<uint8_t> bytes = vertexShaderBytes(path);
    ComPtr<ID3D11VertexShader> shader;
    EXPECT_EQ(device->CreateVertexShader(bytes.data(), bytes.size(), nullptr, shader.put()), S_OK)
        << path;
    return shader;
}

ComPtr<ID3D11PixelShader> loadPixelShader(ID3D11Device* device, const std::string& path) {
    const std::vector<uint8_t> bytes = readBytes(path);
    EXPECT_FALSE(bytes.empty()) << path;
    ComPtr<ID3D11PixelShader> shader;
    EXPECT_EQ(device->CreatePixelShader(bytes.data(), bytes.size(), nullptr, shader.put()), S_OK)
        << path;
    return shader;
}

// With null `pixels` no initial data is passed at all, as render targets want. Otherwise the one
// data record describes a single subresource, so initial pixels suit a texture with one mip level
// and one slice.
ComPtr<ID3D11Texture2D> createTexture2D(ID3D11Device* device, UINT width, UINT height,
                                        DXGI_FORMAT format, UINT bindFlags, UINT mipLevels,
                                        UINT arraySize, UINT miscFlags, const void* pixels) {
    D3D11_TEXTURE2D_DESC desc;
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = mipLevels;
    desc.ArraySize = arraySize;
    desc.Format = format;
    desc.BindFlags = bindFlags;
    desc.MiscFlags = miscFlags;
    D3D11_SUBRESOURCE_DATA data;
    data.pSysMem = pixels;
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(device->CreateTexture2D(&desc, pixels ? &data : nullptr, texture.put()), S_OK);
    return texture;
}

ComPtr<ID3D11RenderTargetView> createRenderTargetView(ID3D11Device* device,
                                                      ID3D11Resource* resource) {
    ComPtr<ID3D11RenderTargetView> view;
    EXPECT_EQ(device->CreateRenderTargetView(resource, nullptr, view.put()), S_OK);
    return view;
}

ComPtr<ID3D11ShaderResourceView> createShaderResourceView(ID3D11Device* device,
                                                          ID3D11Resource* resource) {
    ComPtr<ID3D11ShaderResourceView> view;
    EXPECT_EQ(device->CreateShaderResourceView(resource, nullptr, view.put()), S_OK);
    return view;
}

// An immutable buffer gets its contents at creation and cannot be updated later, so `data` must
// point to at least `size` readable bytes. Changed constants need a new buffer.
ComPtr<ID3D11Buffer> createConstantBuffer(ID3D11Device* device, const void* data, UINT size) {
    D3D11_BUFFER_DESC desc;
    desc.ByteWidth = size;
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    D3D11_SUBRESOURCE_DATA initial;
    initial.pSysMem = data;
    ComPtr<ID3D11Buffer> buffer;
    EXPECT_EQ(device->CreateBuffer(&desc, &initial, buffer.put()), S_OK);
    return buffer;
}

namespace {

// Subresources are numbered mip first, then slice, so the remainder gives the mip level. With 4
// mip levels, subresource 6 is mip 2 of slice 1, and a texture 64 high has 64 >> 2 = 16 rows
// there. `bytesPerRow` and `rows` are outputs, set once the copy has been mapped.
std::vector<uint8_t> readSubresource(ID3D11Device* device, ID3D11DeviceContext* context,
                                     ID3D11Texture2D* texture, UINT subresource, UINT& bytesPerRow,
                                     UINT& rows) {
    D3D11_TEXTURE2D_DESC desc;
    texture->GetDesc(&desc);
    const UINT mip = subresource % desc.MipLevels;
    // The copy keeps the size, format, mip levels and slices, so the same subresource number
    // addresses both textures. A staging texture may not be bound to the pipeline, hence no bind
    // flags, and of the misc flags only the cube one is kept.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags &= D3D11_RESOURCE_MISC_TEXTURECUBE;
    ComPtr<ID3D11Texture2D> staging;
    EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, staging.put()), S_OK);
    // EXPECT does not leave the function, so this return keeps a null texture out of the copy and
    // the map. The caller's row values stay as they were.
    if (!staging)
        return {};
    context->CopySubresourceRegion(staging.get(), subresource, 0, 0, 0, texture, subresource,
                                   nullptr);
    D3D11_MAPPED_SUBRESOURCE mapped;
    EXPECT_EQ(context->Map(staging.get(), subresource, D3D11_MAP_READ, 0, &mapped), S_OK);
    // Small mips would shift to zero: a height of 4 at mip 3 gives 0, yet the level still has one
    // row.
    rows = std::max(1u, desc.Height >> mip);
    bytesPerRow = mapped.RowPitch;
    // Sized by the mapped pitch, not by width times pixel size, so one copy takes all rows. The
    // bytes must be copied before `Unmap`, after which `pData` is no longer valid.
    std::vector<uint8_t> pixels(static_cast<size_t>(mapped.RowPitch) * rows);
    std::memcpy(pixels.data(), mapped.pData, pixels.size());
    context->Unmap(staging.get(), subresource);
    return pixels;
}

} // namespace

std::vector<uint8_t> readTexture(ID3D11Device* device, ID3D11DeviceContext* context,
                                 ID3D11Texture2D* texture, UINT subresource) {
    UINT bytesPerRow = 0, rows = 0;
    return readSubresource(device, context, texture, subresource, bytesPerRow, rows);
}

// The texture must hold four 32-bit floats per pixel, 16 bytes: 4096 bytes become 256 pixels. A
// failed read-back gives an empty vector.
std::vector<std::array<float, 4>> readFloatTexture(ID3D11Device* device,
                                                   ID3D11DeviceContext* context,
                                                   ID3D11Texture2D* texture, UINT subresource) {
    UINT bytesPerRow = 0, rows = 0;
    const std::vector<uint8_t> bytes =
        readSubresource(device, context, texture, subresource, bytesPerRow, rows);
    std::vector<std::array<float, 4>> pixels(bytes.size() / 16);
    std::memcpy(pixels.data(), bytes.data(), pixels.size() * 16);
    return pixels;
}

// Rows are taken to be `width * 4` bytes apart, so `width` must be that of the mip level read.
// With width 32, pixel (3, 2) starts at (2 * 32 + 3) * 4 = 268. The checked `at` throws on an
// empty or too short read-back.
std::array<uint8_t, 4> pixelAt(const std::vector<uint8_t>& pixels, UINT width, UINT x, UINT y) {
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    return {pixels.at(at), pixels.at(at + 1), pixels.at(at + 2), pixels.at(at + 3)};
}

// The corners run top left, top right, bottom right, bottom left, and both triangles share the
// diagonal from corner 0 to corner 2. Swapping `left` and `right`, or `top` and `bottom`, reverses
// the winding, which matters when culling is on.
QuadMesh createQuad(ID3D11Device* device, float left, float top, float right, float bottom,
                    float z) {
    const float vertices[] = {left, top, z, right, top, z, right, bottom, z, left, bottom, z};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    QuadMesh quad;
    D3D11_BUFFER_DESC desc;
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    D3D11_SUBRESOURCE_DATA data;
    desc.ByteWidth = sizeof(vertices);
    desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    data.pSysMem = vertices;
    EXPECT_EQ(device->CreateBuffer(&desc, &data, quad.vertices.put()), S_OK);
    // The descriptor and data record are reused: size, bind flag and source change, while the
    // immutable usage carries over from the vertex buffer.
    desc.ByteWidth = sizeof(indices);
    desc.BindFlags = D3D11_BIND_INDEX_BUFFER;
    data.pSysMem = indices;
    EXPECT_EQ(device->CreateBuffer(&desc, &data, quad.indices.put()), S_OK);
    const D3D11_INPUT_ELEMENT_DESC element{
        "POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    // An input layout is checked against a vertex shader's input signature, so a compiled shader
    // is needed even before anything is drawn. The path is relative, so the current directory must
    // be the one that holds `Shaders`.
    const std::vector<uint8_t> signature =
        vertexShaderBytes("Shaders/Core/Passthrough/Vertex/Pos1_VS.cso");
    EXPECT_EQ(device->CreateInputLayout(&element, 1, signature.data(), signature.size(),
                                        quad.layout.put()),
              S_OK);
    return quad;
}

void bindQuad(ID3D11DeviceContext* context, const QuadMesh& quad) {
    ID3D11Buffer* buffer = quad.vertices.get();
    // Three floats of 4 bytes make the stride of 12, matching the single position element of the
    // layout. Change the vertex format in `createQuad` and this must follow.
    const UINT stride = 12, offset = 0;
    context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
    context->IASetIndexBuffer(quad.indices.get(), DXGI_FORMAT_R16_UINT, 0);
    context->IASetInputLayout(quad.layout.get());
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
}

void setViewport(ID3D11DeviceContext* context, UINT width, UINT height) {
    D3D11_VIEWPORT viewport;
    viewport.Width = static_cast<float>(width);
    viewport.Height = static_cast<float>(height);
    viewport.MaxDepth = 1.0f;
    context->RSSetViewports(1, &viewport);
}

// Zero is GL_NO_ERROR.
void expectNoGlError(ID3D11DeviceContext* context) {
    EXPECT_EQ(Platform::Gpu::takeGlError(context), 0u) << "OpenGL error";
}

::testing::AssertionResult failedBecause(HRESULT result, const std::string& reason) {
    // Taken before the result is looked at, so an unexpected success does not leave a reason
    // behind for a later check.
    const std::string recorded = Platform::Gpu::takeFailureReason();
    if (SUCCEEDED(result))
        return ::testing::AssertionFailure() << "succeeded with " << result;
    // This is a substring search, so a part of the message is enough, and an empty `reason`
    // matches whatever was recorded.
    if (recorded.find(reason) == std::string::npos)
        return ::testing::AssertionFailure()
               << "failed with reason \"" << recorded << "\", not one naming \"" << reason << "\"";
    return ::testing::AssertionSuccess();
}

} // namespace Vantor::Testing
