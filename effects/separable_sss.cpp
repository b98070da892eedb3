/*
 * Draws three full-screen passes that share one stencil buffer: the first writes a mask, the next
 * two blur through it. The constructor builds a program for each pass, and resize then creates the
 * intermediate colour target and the stencil buffer for a given size. In render the marking has to
 * come first, because both blurs test the stencil it leaves behind. The horizontal blur goes from
 * the diffuse target into the intermediate one and the vertical blur comes back, so neither pass
 * reads the texture it writes.
 */
#include "effects/separable_sss.h"

#include "assets/full_screen_quad.h"
#include "graphics/device_context.h"
#include "graphics/graphics_device.h"
#include "graphics/render_state_presets.h"
#include "shaders/Include/binding_slots.h"

#include <string>

namespace Vantor {

namespace Presets = RenderStatePresets;

namespace {

constexpr const char* passName = "subsurface scattering";
constexpr const char* shaderFolder = "Shaders/Core/SubsurfaceScattering/Separable/";

// Depth off; the stencil on with the front face's function and operations; back faces never
// pass (the full-screen quad shows its front).
D3D11_DEPTH_STENCIL_DESC stencilOnly(UINT8 readMask, UINT8 writeMask, D3D11_STENCIL_OP frontPass,
                                     D3D11_COMPARISON_FUNC frontFunction) {
    D3D11_DEPTH_STENCIL_DESC desc{};
    desc.DepthEnable = FALSE;
    desc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
    desc.DepthFunc = D3D11_COMPARISON_ALWAYS;
    desc.StencilEnable = TRUE;
    desc.StencilReadMask = readMask;
    desc.StencilWriteMask = writeMask;
    // The fields run in the order stencil fail, depth fail, pass, comparison. With depth off, the
    // third operation is the one that acts on a pixel that passes.
    desc.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, frontPass, frontFunction};
    desc.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                     D3D11_COMPARISON_NEVER};
    return desc;
}

PassProgram stencilProgram(GraphicsDevice& device, const char* vertexShader,
                           const std::string& pixelShader, const D3D11_DEPTH_STENCIL_DESC& desc) {
    PassProgram program = fullScreenProgram(device, vertexShader, pixelShader.c_str());
    program.depthStencilState = device.depthStencilStates.get(desc);
    // One reference serves both kinds of pass: the marking pass stores it through REPLACE, and the
    // blur passes compare against it with EQUAL. Changing it for one kind alone would leave the
    // blurs with no matching pixels.
    program.stencilRef = 1;
    return program;
}

} // namespace

D3D11_DEPTH_STENCIL_DESC sssMarkStencil() {
    // A read mask of 0 does no harm here, since ALWAYS passes whatever the stencil holds; the full
    // write mask lets REPLACE store the whole reference value.
    return stencilOnly(0x00, 0xFF, D3D11_STENCIL_OP_REPLACE, D3D11_COMPARISON_ALWAYS);
}

D3D11_DEPTH_STENCIL_DESC sssBlurStencil() {
    // The zero write mask keeps the marks intact through the horizontal pass, so the vertical pass
    // tests the same mask.
    return stencilOnly(0xFF, 0x00, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_EQUAL);
}

SeparableSSS::SeparableSSS(GraphicsDevice& device, uint32_t width, uint32_t height,
                           const FullScreenQuad& quad)
    : bilinearClamp(device.samplerStates.get(Presets::BilinearClamp)),
      pointClamp(device.samplerStates.get(Presets::PointClamp)),
      markProgram(stencilProgram(device, PassthroughVertexShader::position,
                                 std::string(shaderFolder) + "SeparableSSSBlurPrePass_PS.cso",
                                 sssMarkStencil())),
      horizontalProgram(stencilProgram(
          device, PassthroughVertexShader::viewRay,
          std::string(shaderFolder) + "SeparableSSSBlurHorizontal_PS.cso", sssBlurStencil())),
      verticalProgram(stencilProgram(device, PassthroughVertexShader::viewRay,
                                     std::string(shaderFolder) + "SeparableSSSBlurVertical_PS.cso",
                                     sssBlurStencil())),
      quad(quad), device(device) {
    // Runs in the body because the targets and the viewport come from here, not from the
    // initialiser list.
    resize(width, height);
}

void SeparableSSS::resize(uint32_t width, uint32_t height) {
    // Both old textures are released before new ones are created, so the two sizes never take up
    // memory together.
    blurTarget = RenderTexture();
    stencilBuffer = DepthTexture();
    viewport = targetViewport(width, height);
    blurTarget = RenderTexture(device, width, height, DXGI_FORMAT_R16G16B16A16_FLOAT);
    stencilBuffer = DepthTexture(device, width, height, DXGI_FORMAT_D24_UNORM_S8_UINT);
}

bool SeparableSSS::canRender() const {
    for (const PassProgram* program : {&markProgram, &horizontalProgram, &verticalProgram})
        if (!program->hasVertexAndPixelShaders() || !program->depthStencilState)
            return false;
    return true;
}

void SeparableSSS::render(DeviceContext& context, RenderTexture& diffuseTarget,
                          std::span<ID3D11ShaderResourceView* const> gBufferInputs) {
    if (!canRender())
        return;
    // Both samplers and the quad are bound once and serve all three draws below.
    context.setSampler(ShaderStage::Pixel, PASS_SAMPLER_SLOT, bilinearClamp);
    context.setSampler(ShaderStage::Pixel, EFFECT_SECOND_SAMPLER_SLOT, pointClamp);
    quad.bind(context);
    markPixels(context, gBufferInputs);
    // The intermediate target is cleared first, so pixels outside the mask hold transparent black
    // there instead of the previous frame's light.
    blur(context, diffuseTarget.shaderResourceView.get(), blurTarget.renderTargetView.get(), true,
         horizontalProgram, gBufferInputs);
    // No clear this time: the destination is the diffuse target itself, and its unmarked pixels
    // must keep their light.
    blur(context, blurTarget.shaderResourceView.get(), diffuseTarget.renderTargetView.get(), false,
         verticalProgram, gBufferInputs);
}

// Clears the stencil alone (the buffer's depth is never used) and marks the pixels of
// subsurface materials with 1.
void SeparableSSS::markPixels(DeviceContext& context,
                              std::span<ID3D11ShaderResourceView* const> gBufferInputs) {
    // The pass has no colour target; its whole result is the stencil.
    RenderPass pass(
        context,
        {.name = passName, .depth = stencilBuffer.depthStencilView.get(), .viewport = viewport});
    // Every pixel starts at 0, so a 1 can come only from this frame's marking draw. The 1.0f is a
    // depth value, which the stencil-only flag leaves unused.
    if (stencilBuffer.depthStencilView)
        context.immediateContext->ClearDepthStencilView(stencilBuffer.depthStencilView.get(),
                                                        D3D11_CLEAR_STENCIL, 1.0f, 0);
    pass.read(GBUFFER_FIRST_SLOT, gBufferInputs);
    context.applyProgram(markProgram);
    quad.draw(context);
}

void SeparableSSS::blur(DeviceContext& context, ID3D11ShaderResourceView* source,
                        ID3D11RenderTargetView* destination, bool clear, const PassProgram& program,
                        std::span<ID3D11ShaderResourceView* const> gBufferInputs) {
    RenderPassSetup setup{.name = passName,
                          .targets = {destination},
                          .depth = stencilBuffer.depthStencilView.get(),
                          .viewport = viewport};
    // Left unset for the vertical pass, so that the destination keeps its contents.
    if (clear)
        setup.clearColour = transparentBlack;
    RenderPass pass(context, setup);
    pass.read(GBUFFER_FIRST_SLOT, gBufferInputs);
    // The source differs from the destination in both calls, as D3D11 does not let a texture be
    // shader input and render target at once.
    pass.read(SSS_INPUT_SLOT, {source});
    context.applyProgram(program);
    quad.draw(context);
}

} // namespace Vantor
