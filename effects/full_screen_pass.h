#pragma once

// What every full-screen effect shares: its pass programs, its viewports and the draw of one
// pass.

#include "graphics/pass_program.h"
#include "graphics/render_pass.h"
#include "platform/gpu/d3d11.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace Vantor {

class DeviceContext;
class GraphicsDevice;
struct FullScreenQuad;
class MipRenderTexture;

// The passthrough vertex shaders of full-screen passes, by what they hand the pixel shader: the
// position only, a texture coordinate as well, or a texture coordinate and the pixel's view ray.
namespace PassthroughVertexShader {
inline constexpr const char* position = "Shaders/Core/Passthrough/Vertex/Pos1_VS.cso";
inline constexpr const char* textured = "Shaders/Core/Passthrough/Vertex/Pos1Tex1_VS.cso";
inline constexpr const char* viewRay = "Shaders/Core/Passthrough/Vertex/Pos1ViewRay1Tex1_VS.cso";
} // namespace PassthroughVertexShader

// Which rasterizer state a full-screen program carries: CullBack, or none of its own (the
// device's default state).
enum class FullScreenRasterizer { CullBack, DeviceDefault };

// A full-screen pass program: the two shaders from the cache (a missing one stays null), the
// chosen rasterizer state, default blend and depth-stencil states, and the next program id.
PassProgram fullScreenProgram(GraphicsDevice& device, const char* vertexShaderPath,
                              const char* pixelShaderPath,
                              FullScreenRasterizer rasterizer = FullScreenRasterizer::CullBack);

// The viewport covering a target of the given size, depth 0 to 1.
D3D11_VIEWPORT targetViewport(uint32_t width, uint32_t height);

// One viewport per level of a full mip pyramid of `width` x `height`: level 0 covers it whole,
// each next level halves both sides (never below 1) until both are 1.
std::vector<D3D11_VIEWPORT> mipViewports(uint32_t width, uint32_t height);

// A separable blur down a mip pyramid: each level of `chain` after the first is made from the one
// above it in two passes named `name`, `first` reading chain level i into level i of
// `halfChain` and `second` reading that into chain level i + 1, both in level i + 1's viewport
// and both reading their source at `sourceSlot`. `beforePass(level)` runs before each pass with
// the level of the pass's source (i, then i + 1 as the second pass's size), for the constants.
void blurDownMipChain(DeviceContext& context, const FullScreenQuad& quad, std::string_view name,
                      MipRenderTexture& chain, MipRenderTexture& halfChain,
                      std::span<const D3D11_VIEWPORT> viewports, uint32_t sourceSlot,
                      const PassProgram& first, const PassProgram& second,
                      const std::function<void(uint32_t level)>& beforePass);

// Draws the bound quad with `program` in the render pass `setup`, reading `inputs` at the pixel
// slots from FIRST_INPUT_SLOT on.
void drawFullScreen(DeviceContext& context, const FullScreenQuad& quad,
                    const RenderPassSetup& setup,
                    std::initializer_list<ID3D11ShaderResourceView*> inputs,
                    const PassProgram& program);

} // namespace Vantor
