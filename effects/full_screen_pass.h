#pragma once

// What every full-screen effect shares: its pass programs, its viewports and the draw of one
// pass.

#include "graphics/pass_program.h"
#include "graphics/render_pass.h"
#include "platform/gpu/d3d11.h"

#include <cstdint>
#include <initializer_list>

namespace Vantor {

class DeviceContext;
class GraphicsDevice;
struct FullScreenQuad;

// A full-screen pass program: the two shaders from the cache (a missing one stays null), the
// CullBack rasterizer state, default blend and depth-stencil states, and the next program id.
PassProgram fullScreenProgram(GraphicsDevice& device, const char* vertexShaderPath,
                              const char* pixelShaderPath);

// The viewport covering a target of the given size, depth 0 to 1.
D3D11_VIEWPORT targetViewport(uint32_t width, uint32_t height);

// Draws the bound quad with `program` in the render pass `setup`, reading `inputs` at the pixel
// slots from FIRST_INPUT_SLOT on.
void drawFullScreen(DeviceContext& context, const FullScreenQuad& quad,
                    const RenderPassSetup& setup,
                    std::initializer_list<ID3D11ShaderResourceView*> inputs,
                    const PassProgram& program);

} // namespace Vantor
