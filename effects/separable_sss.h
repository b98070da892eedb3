#pragma once

#include "effects/full_screen_pass.h"
#include "graphics/pass_program.h"
#include "graphics/render_targets.h"

#include <cstdint>
#include <span>

namespace Vantor {

class DeviceContext;
class GraphicsDevice;

// The depth-stencil states of the effect, with stencil reference 1. The marking pass writes 1
// wherever its shader keeps the pixel; the blur passes draw only where the stencil holds 1.
// Neither tests nor writes depth.
D3D11_DEPTH_STENCIL_DESC sssMarkStencil();
D3D11_DEPTH_STENCIL_DESC sssBlurStencil();

// Screen-space subsurface scattering: the diffuse light of the materials that carry the
// subsurface mark (G-buffer target 0 alpha) is blurred along the surface, horizontally into a
// blur target, then vertically back into the diffuse target, with a width that shrinks with
// distance. A marking pass writes the mask into a stencil buffer of the effect's own; both blur
// passes draw only inside it, so every other pixel of the diffuse target is left as it was.
class SeparableSSS {
public:
    SeparableSSS(GraphicsDevice& device, uint32_t width, uint32_t height,
                 const FullScreenQuad& quad);

    void resize(uint32_t width, uint32_t height);
    // Blurs the marked pixels of `diffuseTarget` in place. `gBufferInputs` are the G-buffer's
    // views for pixel slots GBUFFER_FIRST_SLOT on; the view constants must be bound. Draws
    // nothing when a program is missing.
    void render(DeviceContext& context, RenderTexture& diffuseTarget,
                std::span<ID3D11ShaderResourceView* const> gBufferInputs);

    RenderTexture blurTarget;
    DepthTexture stencilBuffer;
    ID3D11SamplerState* bilinearClamp = nullptr;
    ID3D11SamplerState* pointClamp = nullptr;
    PassProgram markProgram;
    PassProgram horizontalProgram;
    PassProgram verticalProgram;
    D3D11_VIEWPORT viewport{};

private:
    bool canRender() const;
    void markPixels(DeviceContext& context,
                    std::span<ID3D11ShaderResourceView* const> gBufferInputs);
    void blur(DeviceContext& context, ID3D11ShaderResourceView* source,
              ID3D11RenderTargetView* destination, bool clear, const PassProgram& program,
              std::span<ID3D11ShaderResourceView* const> gBufferInputs);

    const FullScreenQuad& quad;
    GraphicsDevice& device;
};

} // namespace Vantor
