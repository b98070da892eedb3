#pragma once

// Helpers for tests that draw on the real OpenGL driver through the graphics layer: a device on
// a surfaceless display, shaders from the runtime folder, and read-back of textures.

#include "platform/gpu/d3d11.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Vantor::Testing {

struct GpuDevice {
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
};

// A device on the surfaceless display; fails the calling test when none can be made.
GpuDevice createGpuDevice();

std::vector<uint8_t> readBytes(const std::string& path);
ComPtr<ID3D11VertexShader> loadVertexShader(ID3D11Device* device, const std::string& path);
ComPtr<ID3D11PixelShader> loadPixelShader(ID3D11Device* device, const std::string& path);
// Bytes of a compiled vertex shader, for input layouts.
std::vector<uint8_t> vertexShaderBytes(const std::string& path);

ComPtr<ID3D11Texture2D> createTexture2D(ID3D11Device* device, UINT width, UINT height,
                                        DXGI_FORMAT format, UINT bindFlags, UINT mipLevels = 1,
                                        UINT arraySize = 1, UINT miscFlags = 0,
                                        const void* pixels = nullptr);
ComPtr<ID3D11RenderTargetView> createRenderTargetView(ID3D11Device* device,
                                                      ID3D11Resource* resource);
ComPtr<ID3D11ShaderResourceView> createShaderResourceView(ID3D11Device* device,
                                                          ID3D11Resource* resource);
ComPtr<ID3D11Buffer> createConstantBuffer(ID3D11Device* device, const void* data, UINT size);

// One subresource of a 2D texture copied through a staging texture, rows tightly packed.
std::vector<uint8_t> readTexture(ID3D11Device* device, ID3D11DeviceContext* context,
                                 ID3D11Texture2D* texture, UINT subresource = 0);
// The same for a float texture of four channels.
std::vector<std::array<float, 4>> readFloatTexture(ID3D11Device* device,
                                                   ID3D11DeviceContext* context,
                                                   ID3D11Texture2D* texture, UINT subresource = 0);

// The RGBA bytes of one pixel of an RGBA8 read-back.
std::array<uint8_t, 4> pixelAt(const std::vector<uint8_t>& pixels, UINT width, UINT x, UINT y);

// A quad covering clip space at depth z, as a position-only vertex buffer with a 16-bit index
// buffer of two clockwise triangles.
struct QuadMesh {
    ComPtr<ID3D11Buffer> vertices;
    ComPtr<ID3D11Buffer> indices;
    ComPtr<ID3D11InputLayout> layout;
};
QuadMesh createQuad(ID3D11Device* device, float left = -1, float top = 1, float right = 1,
                    float bottom = -1, float z = 0);
void bindQuad(ID3D11DeviceContext* context, const QuadMesh& quad);

void setViewport(ID3D11DeviceContext* context, UINT width, UINT height);

// Fails the calling test when OpenGL recorded an error since the last check.
void expectNoGlError(ID3D11DeviceContext* context);

// Success when `result` is a failure and the graphics layer's reason for it names `reason`;
// takes the reason either way.
::testing::AssertionResult failedBecause(HRESULT result, const std::string& reason);

} // namespace Vantor::Testing
