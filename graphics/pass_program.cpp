/*
 * Fills in a drawing pass's shaders and states and stamps the record with an id drawn from one
 * atomic counter.
 */
#include "graphics/pass_program.h"

#include <atomic>

namespace Vantor {
namespace {

std::atomic<uint16_t> passProgramCounter{0};

} // namespace

uint16_t nextPassProgramId() {
    // fetch_add returns the old value, so the first call adds 1 to 0 and yields 1.
    return static_cast<uint16_t>(passProgramCounter.fetch_add(1, std::memory_order_relaxed) + 1);
}

PassProgram::PassProgram(ID3D11VertexShader* vertex, ID3D11PixelShader* pixel,
                         ID3D11RasterizerState* rasterizer, ID3D11BlendState* blend,
                         ID3D11DepthStencilState* depthStencil)
    : vertexShader(vertex), pixelShader(pixel), rasterizerState(rasterizer), blendState(blend),
      depthStencilState(depthStencil), id(nextPassProgramId()) {}

} // namespace Vantor
