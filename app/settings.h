#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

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

// The sections and keys of an initialization file. Section and key names compare without regard
// to case; the first occurrence of a key in a section wins.
class ProfileFile {
public:
    // A missing or unreadable file yields an empty profile.
    static ProfileFile load(const std::string& path);

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // The integer the value's leading digits form (an optional sign allowed); the default when
    // the key is missing or its value does not begin with a number.
    int32_t readInt(std::string_view section, std::string_view key, int32_t defaultValue) const;
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;

private:
    std::map<std::string, std::string> values; // "section\nkey" in lower case -> value
};

// Parses a private-profile integer: leading white space, an optional sign and the leading
// digits. Values that do not begin with a number give nothing; overflow wraps like a 32-bit
// unsigned accumulation would.
std::optional<int32_t> parseProfileInt(std::string_view text);

struct ScreenSize {
    int32_t width = 800;
    int32_t height = 600;
};

// Stores the primary screen's size, then reads the five "Graphics" keys.
void readGraphicsSettings(Settings& settings, const ProfileFile& file, ScreenSize primaryScreen);
// Reads the eighteen "Renderer" keys.
void readRendererSettings(Settings& settings, const ProfileFile& file);

} // namespace Vantor
