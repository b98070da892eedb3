#pragma once

// What every full-screen effect shares: its pass programs, its viewports and the draw into one
// render target.

#include "graphics/pass_program.h"
#include "platform/gpu/d3d11.h"

#include <cstdint>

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

// Clears a render target to transparent black; a missing target is left alone.
void clearTarget(DeviceContext& context, ID3D11RenderTargetView* renderTarget);

// Binds `slot0` and `slot1` at pixel-shader resource slots 0 and 1; null unbinds a slot.
void setPixelInputs(DeviceContext& context, ID3D11ShaderResourceView* slot0,
                    ID3D11ShaderResourceView* slot1);
void unbindPixelInputs(DeviceContext& context);

// Draws the bound quad with `program` into `renderTarget` alone, then unbinds the target.
void drawFullScreen(DeviceContext& context, const FullScreenQuad& quad,
                    ID3D11RenderTargetView* renderTarget, const PassProgram& program);

} // namespace Vantor
