/*
 * Supplies the building blocks of full-screen effects: programs made from cached shaders,
 * viewports for single targets and mip pyramids, and the draws themselves. Each draw opens a
 * render pass, attaches its inputs, applies a program and draws the quad. Binding the quad,
 * samplers and constants is left to the caller, which must do so before the draw, or in the blur's
 * callback for constants that change per pass.
 */
#include "effects/full_screen_pass.h"

#include "assets/full_screen_quad.h"
#include "graphics/device_context.h"
#include "graphics/graphics_device.h"
#include "graphics/render_state_presets.h"
#include "graphics/render_targets.h"
#include "shaders/Include/binding_slots.h"

#include <algorithm>

namespace Vantor {

// A shader that cannot be found does not stop construction; the null is carried in the program,
// and effects detect it later through hasVertexAndPixelShaders before they draw.
PassProgram fullScreenProgram(GraphicsDevice& device, const char* vertexShaderPath,
                              const char* pixelShaderPath, FullScreenRasterizer rasterizer) {
    VertexShaderEntry* vertex = device.shaders.getVertexShader(vertexShaderPath);
    PixelShaderEntry* pixel = device.shaders.getPixelShader(pixelShaderPath);
    return PassProgram(vertex ? vertex->shader.get() : nullptr,
                       pixel ? pixel->shader.get() : nullptr,
                       rasterizer == FullScreenRasterizer::CullBack
                           ? device.rasterizerStates.get(RenderStatePresets::CullBack)
                           : nullptr);
}

D3D11_VIEWPORT targetViewport(uint32_t width, uint32_t height) {
    return {0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
}

// Halving is integer division with a floor of 1, so a side that reaches 1 stays there while the
// other shrinks: 5 x 3 gives 5 x 3, 2 x 1 and 1 x 1.
std::vector<D3D11_VIEWPORT> mipViewports(uint32_t width, uint32_t height) {
    std::vector<D3D11_VIEWPORT> viewports{targetViewport(width, height)};
    while (width > 1 || height > 1) {
        width = std::max(width / 2, 1u);
        height = std::max(height / 2, 1u);
        viewports.push_back(targetViewport(width, height));
    }
    return viewports;
}

// Needs a viewport for every level of the chain, and a half chain whose level i has the size of
// chain level i + 1. From a 1920 x 1080 level 0, the first pass writes 960 x 540 into half level 0
// and the second writes chain level 1 at that same size. Level 0 is only read, and a chain of one
// level draws nothing.
void blurDownMipChain(DeviceContext& context, const FullScreenQuad& quad, std::string_view name,
                      MipRenderTexture& chain, MipRenderTexture& halfChain,
                      std::span<const D3D11_VIEWPORT> viewports, uint32_t sourceSlot,
                      const PassProgram& first, const PassProgram& second,
                      const std::function<void(uint32_t level)>& beforePass) {
    for (uint32_t level = 0; level + 1 < chain.mipCount; ++level) {
        {
            RenderPass pass(context, {.name = name,
                                      .targets = {halfChain.mipRenderTargetViews[level].get()},
                                      .viewport = viewports[level + 1]});
            beforePass(level);
            pass.read(sourceSlot, {chain.mipShaderResourceViews[level].get()});
            context.applyProgram(first);
            quad.draw(context);
        }
        // The block above has ended the first pass object, so the half level it wrote can now
        // become an input.
        RenderPass pass(context, {.name = name,
                                  .targets = {chain.mipRenderTargetViews[level + 1].get()},
                                  .viewport = viewports[level + 1]});
        beforePass(level + 1);
        pass.read(sourceSlot, {halfChain.mipShaderResourceViews[level].get()});
        context.applyProgram(second);
        quad.draw(context);
    }
}

// The pass object lives until the function returns, so its targets and inputs belong to this one
// draw.
void drawFullScreen(DeviceContext& context, const FullScreenQuad& quad,
                    const RenderPassSetup& setup,
                    std::initializer_list<ID3D11ShaderResourceView*> inputs,
                    const PassProgram& program) {
    RenderPass pass(context, setup);
    pass.read(FIRST_INPUT_SLOT, inputs);
    context.applyProgram(program);
    quad.draw(context);
}

} // namespace Vantor
