#pragma once

#include "platform/gpu/d3d11.h"

#include <array>
#include <cstdint>

namespace Vantor {

// The pipeline state of one drawing pass: the five shader stages, the three states and their
// parameters, and a 16-bit id for render-queue keys. A value record that owns nothing.
struct PassProgram {
    // An empty program with id 0, not yet built.
    PassProgram() = default;
    // Builds a program from its shaders and states and takes the next id of the process-wide
    // counter. Hull, domain and geometry stages stay empty.
    PassProgram(ID3D11VertexShader* vertex, ID3D11PixelShader* pixel,
                ID3D11RasterizerState* rasterizer, ID3D11BlendState* blend = nullptr,
                ID3D11DepthStencilState* depthStencil = nullptr);

    ID3D11VertexShader* vertexShader = nullptr;
    ID3D11HullShader* hullShader = nullptr;
    ID3D11DomainShader* domainShader = nullptr;
    ID3D11GeometryShader* geometryShader = nullptr;
    ID3D11PixelShader* pixelShader = nullptr;
    ID3D11RasterizerState* rasterizerState = nullptr;
    ID3D11BlendState* blendState = nullptr;
    ID3D11DepthStencilState* depthStencilState = nullptr;
    std::array<float, 4> blendFactor{1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t sampleMask = 0xFFFFFFFF;
    uint32_t stencilRef = 1;
    uint16_t id = 0;

    // A program that can draw: both of the stages every pass needs have a shader.
    bool hasVertexAndPixelShaders() const { return vertexShader && pixelShader; }
};

// The next value of the pass-program counter: 1 for the first program of the run, wrapping
// after 65535. Safe to call from any thread.
uint16_t nextPassProgramId();

} // namespace Vantor
