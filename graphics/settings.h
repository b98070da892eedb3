#pragma once

#include <algorithm>
#include <bit>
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

// The face size a probe cube is made with: a power of two between 8 and 1024. A setting of 0 or
// less takes the default 64, other values round down to a power of two inside that range.
inline uint32_t environmentMapResolution(int32_t setting) {
    constexpr uint32_t defaultResolution = 64, smallest = 8, largest = 1024;
    if (setting <= 0)
        return defaultResolution;
    return std::bit_floor(std::clamp(static_cast<uint32_t>(setting), smallest, largest));
}

} // namespace Vantor
