/*
 * Puts together the shaders and render states that materials draw with in the G-buffer, forward
 * and shadow passes. The constructor makes each program through one helper, which looks the
 * shaders up by path and takes the states from the device. Only the forward programs carry a blend
 * and a depth state; the others leave both null.
 */
#include "renderer/material_programs.h"

#include "graphics/graphics_device.h"
#include "graphics/render_state_presets.h"

#include <string>

namespace Vantor {

namespace Presets = RenderStatePresets;

namespace {

PassProgram program(GraphicsDevice& device, const std::string& vertexPath,
                    const std::string& pixelPath, const D3D11_RASTERIZER_DESC& rasterizer,
                    bool blended) {
    // A lookup that returns null is not reported here; the program simply holds a null shader for
    // that stage.
    VertexShaderEntry* vertex = device.shaders.getVertexShader("Shaders/Core/" + vertexPath);
    // An empty path means the program has no pixel shader, so no lookup is made for it.
    PixelShaderEntry* pixel =
        pixelPath.empty() ? nullptr : device.shaders.getPixelShader("Shaders/Core/" + pixelPath);
    return PassProgram(
        vertex ? vertex->shader.get() : nullptr, pixel ? pixel->shader.get() : nullptr,
        device.rasterizerStates.get(rasterizer),
        blended ? device.blendStates.get(Presets::AlphaBlend) : nullptr,
        blended ? device.depthStencilStates.get(Presets::DepthLessNoWrite) : nullptr);
}

} // namespace

// The two programs of a back-face and front-face pair share their shaders and differ only in the
// cull preset. Some shaders serve several programs: the skinned G-buffer program uses the
// normal-map pixel shader, so both vertex shaders must hand it the same inputs. The alpha-clipped
// shadow program needs a pixel shader although it draws only depth, since holes can be cut only
// per pixel.
MaterialPrograms::MaterialPrograms(GraphicsDevice& device)
    : gBuffer(program(device, "GBuffer/GBuffer_VS.cso", "GBuffer/GBuffer_PS.cso", Presets::CullBack,
                      false)),
      normalMapGBuffer(program(device, "GBuffer/NormalMapGBuffer_VS.cso",
                               "GBuffer/NormalMapGBuffer_PS.cso", Presets::CullBack, false)),
      forwardBackFaces(program(device, "Forward/ForwardPass_VS.cso", "Forward/ForwardPass_PS.cso",
                               Presets::CullBackCCW, true)),
      forwardFrontFaces(program(device, "Forward/ForwardPass_VS.cso", "Forward/ForwardPass_PS.cso",
                                Presets::CullBack, true)),
      normalMapForwardBackFaces(program(device, "Forward/NormalMapForwardPass_VS.cso",
                                        "Forward/NormalMapForwardPass_PS.cso", Presets::CullBackCCW,
                                        true)),
      normalMapForwardFrontFaces(program(device, "Forward/NormalMapForwardPass_VS.cso",
                                         "Forward/NormalMapForwardPass_PS.cso", Presets::CullBack,
                                         true)),
      skinnedNormalMapGBuffer(program(device, "GBuffer/SkinnedNormalMapGBuffer_VS.cso",
                                      "GBuffer/NormalMapGBuffer_PS.cso", Presets::CullBack, false)),
      alphaClipGBuffer(program(device, "GBuffer/GBuffer_VS.cso", "GBuffer/AlphaClipGBuffer_PS.cso",
                               Presets::CullNone, false)),
      shadow(program(device, "ShadowMapping/Basic/ShadowMap_VS.cso", "", Presets::CullBack, false)),
      skinnedShadow(program(device, "ShadowMapping/Basic/SkinnedShadowMap_VS.cso", "",
                            Presets::CullBack, false)),
      alphaClipShadow(program(device, "ShadowMapping/Basic/ShadowMapAlphaClip_VS.cso",
                              "ShadowMapping/Basic/ShadowMapAlphaClip_PS.cso", Presets::CullNone,
                              false)) {}

} // namespace Vantor
