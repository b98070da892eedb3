/*
 * Moves a running renderer from one set of settings to another. Plain fields are assigned on each
 * call, while the light pass and post-processing setters run only where the two sets differ. The
 * result describes what the renderer holds afterwards, and belongs in `current` on the next call.
 */
#include "renderer/live_settings.h"

#include "renderer/render_system.h"

#include <algorithm>

namespace Vantor {
namespace {

void applyLightPass(LightPass& lightPass, const Settings& current, const Settings& wanted) {
    lightPass.ambientLightEnabled = wanted.enableAmbientLight;
    lightPass.pointLightShadowsEnabled = wanted.enablePointLightShadows;
    // The comparison trusts `current` to match the renderer: a stale value would skip a needed
    // switch or repeat one already made.
    if (wanted.enableCascadedShadowMaps != current.enableCascadedShadowMaps)
        lightPass.setCascadedShadowMaps(wanted.enableCascadedShadowMaps);
    if (wanted.enableAmbientOcclusion != current.enableAmbientOcclusion)
        lightPass.setAmbientOcclusion(wanted.enableAmbientOcclusion);
    if (wanted.enableSubsurfaceScattering != current.enableSubsurfaceScattering)
        lightPass.setSubsurfaceScattering(wanted.enableSubsurfaceScattering);
    // The reflection setter takes its mode as a number, hence the cast.
    if (wanted.enableScreenSpaceReflections != current.enableScreenSpaceReflections)
        lightPass.setReflectionMode(static_cast<uint32_t>(wanted.enableScreenSpaceReflections));
}

void applyPostProcessing(PostProcessingChain& chain, const Settings& current,
                         const Settings& wanted) {
    if (wanted.enableMotionBlur != current.enableMotionBlur)
        chain.setMotionBlur(wanted.enableMotionBlur);
    if (wanted.enableLensFlare != current.enableLensFlare)
        chain.setLensFlare(wanted.enableLensFlare);
    if (wanted.enableToneMapping != current.enableToneMapping)
        chain.setToneMapping(wanted.enableToneMapping);
    if (wanted.enableBloom != current.enableBloom)
        chain.setBloom(wanted.enableBloom);
    if (wanted.enableAntialiasing != current.enableAntialiasing)
        chain.setAntialiasing(wanted.enableAntialiasing);
}

} // namespace

Settings applyLiveSettings(RenderSystem& renderSystem, const Settings& current,
                           const Settings& wanted) {
    // Starting from `wanted` means a newly added setting counts as applied; one that cannot change
    // while running has to be copied back from `current` below.
    Settings applied = wanted;
    applied.screenWidth = current.screenWidth;
    applied.screenHeight = current.screenHeight;
    applied.clientWidth = current.clientWidth;
    applied.clientHeight = current.clientHeight;
    applied.maxFramesPerSecond = current.maxFramesPerSecond;
    applied.vsync = current.vsync;
    applied.windowed = current.windowed;
    applied.environmentMapDimensions = current.environmentMapDimensions;

    renderSystem.anisotropyLevel = anisotropyLevelFromSetting(wanted.anisotropyLevel);
    renderSystem.setDeferredRendering(wanted.enableDeferredRendering);
    renderSystem.forwardEnabled = wanted.enableForwardRendering;
    // Negative counts become 0 before the cast, because -1 would otherwise turn into 4294967295
    // faces per frame.
    renderSystem.environmentProbes.facesPerFrame =
        static_cast<uint32_t>(std::max(wanted.environmentMapRenderStepsPerFrame, 0));
    // Compared with `current` and not with `applied`, which already equals `wanted` for these
    // switches and would hide each change.
    applyLightPass(renderSystem.lightPass, current, wanted);
    applyPostProcessing(renderSystem.postProcessing, current, wanted);
    return applied;
}

} // namespace Vantor
