#pragma once

#include <cstdint>

namespace Vantor {

// Window, frame-cap and renderer switches, read once at start-up and read-only afterwards.
struct Settings {
    int32_t screenWidth = 800;
    int32_t screenHeight = 600;
    int32_t clientWidth = 800;
    int32_t clientHeight = 600;
    float maxFramesPerSecond = 0.0f;
    bool vsync = false;
    bool windowed = true;
    int32_t anisotropyLevel = 16;
    int32_t maxNumForwardLights = 16;
    int32_t environmentMapDimensions = 64;
    int32_t environmentMapRenderStepsPerFrame = 1;
    bool enableAmbientLight = true;
    bool enableBackgroundPass = true;
    bool enableDeferredRendering = true;
    bool enableForwardRendering = true;
    int32_t enableScreenSpaceReflections = 1;
    bool enableMotionBlur = true;
    bool enableLensFlare = true;
    bool enableToneMapping = true;
    bool enableBloom = true;
    bool enableAntialiasing = true;
    bool enableAmbientOcclusion = true;
    bool enableCascadedShadowMaps = true;
    bool enablePointLightShadows = true;
    bool enableSubsurfaceScattering = true;
};

} // namespace Vantor
