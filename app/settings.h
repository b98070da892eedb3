#pragma once

#include "graphics/settings.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Vantor {

// The sections and keys of an initialization file. Section and key names compare without regard
// to case; the first occurrence of a key in a section wins.
class ProfileFile {
public:
    // A missing or unreadable file yields an empty profile.
    static ProfileFile load(const std::string& path);
    // The same from the text of a file.
    static ProfileFile fromText(const std::string& text);

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // The integer the value's leading digits form (an optional sign allowed); the default when
    // the key is missing or its value does not begin with a number.
    int32_t readInt(std::string_view section, std::string_view key, int32_t defaultValue) const;
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;

private:
    static int keepEntry(void* user, const char* section, const char* key, const char* value);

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

// The smallest client width and height a settings file can ask for; smaller ones (zero included)
// are raised to it with a log line.
constexpr int32_t minimumClientSide = 64;
// The widest and tallest render target a device makes.
constexpr int32_t maximumClientSide = 16384;

// Stores the primary screen's size, then reads the five "Graphics" keys.
void readGraphicsSettings(Settings& settings, const ProfileFile& file, ScreenSize primaryScreen);
// Reads the eighteen "Renderer" keys.
void readRendererSettings(Settings& settings, const ProfileFile& file);

} // namespace Vantor
