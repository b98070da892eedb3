/*
 * Reads an initialization file through the inih callback into a map and turns the stored texts
 * into typed settings. Files and strings end in the same callback, so both follow the same rules
 * for case and repeated keys. A typed read looks the text up, parses its leading number and falls
 * back to the caller's default when either step gives nothing. On top of that, two readers fill
 * separate groups of fields in Settings and correct client sizes, the frame cap and the probe size
 * where needed, logging what they changed.
 */
#include "app/settings.h"

#include "platform/system/log.h"

#include <algorithm>
#include <cctype>
#include <ini.h>

namespace Vantor {
namespace {

std::string lowerCase(std::string_view text) {
    std::string result(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 would be where char is signed.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// The line break keeps different pairs apart: "ab" with "c" and "a" with "bc" would otherwise
// share one map key. The parser works line by line, so neither name can contain one.
std::string entryName(std::string_view section, std::string_view key) {
    return lowerCase(section) + '\n' + lowerCase(key);
}

std::string sizeText(int32_t width, int32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// A client area of zero pixels (or a handful) gives render targets of no size to every pass and an
// error from each of them every frame; one wider or taller than any render target leaves the
// device unmade. Such sizes are brought into range with one line. Negative sizes are left for
// window creation to refuse.
void clampClientSize(int32_t& width, int32_t& height) {
    const auto tooSmall = [](int32_t side) { return side >= 0 && side < minimumClientSide; };
    // Taken before either side changes, so both messages quote the size from the file. For 10 x
    // 20000 the first line reports 64 x 20000 and the second 64 x 16384, each naming 10 x 20000 as
    // the size asked for.
    const std::string asked = sizeText(width, height);
    if (tooSmall(width) || tooSmall(height)) {
        width = tooSmall(width) ? minimumClientSide : width;
        height = tooSmall(height) ? minimumClientSide : height;
        logError("The client size " + asked + " is below the smallest of " +
                 sizeText(minimumClientSide, minimumClientSide) + "; using " +
                 sizeText(width, height) + ".");
    }
    if (width > maximumClientSide || height > maximumClientSide) {
        width = std::min(width, maximumClientSide);
        height = std::min(height, maximumClientSide);
        logError("The client size " + asked + " is above the largest of " +
                 sizeText(maximumClientSide, maximumClientSide) + "; using " +
                 sizeText(width, height) + ".");
    }
}

// The frame cap is a count of frames per second; a negative one caps nothing, as 0 does.
float frameCap(int32_t setting) {
    if (setting >= 0)
        return static_cast<float>(setting);
    logError("i_maxFramesPerSecond " + std::to_string(setting) +
             " is negative; frames are not capped.");
    return 0.0f;
}

} // namespace

int ProfileFile::keepEntry(void* user, const char* section, const char* key, const char* value) {
    auto& values = static_cast<ProfileFile*>(user)->values;
    // try_emplace leaves an existing entry alone, which is what makes the first occurrence win.
    // inih reports an indented continuation line as the same key again, so continuations are
    // dropped here too.
    values.try_emplace(entryName(section, key), value);
    return 1; // keep going past lines the format does not know
}

ProfileFile ProfileFile::load(const std::string& path) {
    ProfileFile file;
    // The result is not needed: a file that cannot be opened leaves the map empty, and every later
    // read then gives its default.
    ini_parse(path.c_str(), keepEntry, &file);
    return file;
}

ProfileFile ProfileFile::fromText(const std::string& text) {
    ProfileFile file;
    ini_parse_string(text.c_str(), keepEntry, &file);
    return file;
}

// A key written with nothing after the delimiter is found and gives an empty string; only an
// absent key gives nullopt.
std::optional<std::string> ProfileFile::value(std::string_view section,
                                              std::string_view key) const {
    const auto found = values.find(entryName(section, key));
    if (found == values.end())
        return std::nullopt;
    return found->second;
}

int32_t ProfileFile::readInt(std::string_view section, std::string_view key,
                             int32_t defaultValue) const {
    const auto text = value(section, key);
    if (!text)
        return defaultValue;
    // "12abc" gives 12, while "abc" or an empty value gives the default, just as a missing key
    // does.
    return parseProfileInt(*text).value_or(defaultValue);
}

bool ProfileFile::readBool(std::string_view section, std::string_view key,
                           bool defaultValue) const {
    // Any nonzero number counts as true, -1 included. A word such as "true" does not begin with a
    // number, so it yields the default.
    return readInt(section, key, defaultValue ? 1 : 0) != 0;
}

std::optional<int32_t> parseProfileInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // Reached after at most one sign, so a lone "-" or a sign followed by a space gives nothing.
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        return std::nullopt;
    // Unsigned, because wrapping is then well defined: "4294967297" ends as 1.
    uint32_t magnitude = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        magnitude = magnitude * 10u + static_cast<uint32_t>(text[i] - '0');
    // Negating before the cast keeps the arithmetic unsigned, so "-2147483648" comes out exactly
    // without a signed overflow.
    if (negative)
        magnitude = 0u - magnitude;
    return static_cast<int32_t>(magnitude);
}

void readGraphicsSettings(Settings& s, const ProfileFile& file, ScreenSize primaryScreen) {
    s.screenWidth = primaryScreen.width;
    s.screenHeight = primaryScreen.height;
    constexpr std::string_view section = "Graphics";
    s.clientWidth = file.readInt(section, "i_clientWidth", 800);
    s.clientHeight = file.readInt(section, "i_clientHeight", 600);
    // Needs both sides already read, since it corrects and reports them as a pair.
    clampClientSize(s.clientWidth, s.clientHeight);
    s.maxFramesPerSecond = frameCap(file.readInt(section, "i_maxFramesPerSecond", 0));
    s.vsync = file.readBool(section, "b_vsync", false);
    s.windowed = file.readBool(section, "b_windowed", true);
}

namespace {

// Probe cubes need a power-of-two face size that the device can make: anything else is replaced,
// once, with a line in the log.
int32_t saneEnvironmentMapDimensions(int32_t asked) {
    const auto used = static_cast<int32_t>(environmentMapResolution(asked));
    if (used != asked)
        logError("i_environmentMapDimensions " + std::to_string(asked) +
                 " is not a power of two from 8 to 1024; the probes use " + std::to_string(used) +
                 ".");
    return used;
}

} // namespace

// rendererProfileEntries writes these same keys, so a key renamed here must be renamed there as
// well, or a saved value is no longer read back.
void readRendererSettings(Settings& s, const ProfileFile& file) {
    constexpr std::string_view section = "Renderer";
    s.anisotropyLevel = file.readInt(section, "i_anisotropyLevel", 16);
    s.maxNumForwardLights = file.readInt(section, "i_maxNumForwardLights", 16);
    s.environmentMapDimensions =
        saneEnvironmentMapDimensions(file.readInt(section, "i_environmentMapDimensions", 64));
    s.environmentMapRenderStepsPerFrame =
        file.readInt(section, "i_environmentMapRenderStepsPerFrame", 1);
    s.enableAmbientLight = file.readBool(section, "b_enableAmbientLight", true);
    s.enableBackgroundPass = file.readBool(section, "b_enableBackgroundPass", true);
    s.enableDeferredRendering = file.readBool(section, "b_enableDeferredRendering", true);
    s.enableForwardRendering = file.readBool(section, "b_enableForwardRendering", true);
    // Read as an integer, unlike the switches around it, so values other than 0 and 1 reach the
    // settings unchanged.
    s.enableScreenSpaceReflections = file.readInt(section, "i_enableScreenSpaceReflections", 1);
    s.enableMotionBlur = file.readBool(section, "b_enableMotionBlur", true);
    s.enableLensFlare = file.readBool(section, "b_enableLensFlare", true);
    s.enableToneMapping = file.readBool(section, "b_enableToneMapping", true);
    s.enableBloom = file.readBool(section, "b_enableBloom", true);
    s.enableAntialiasing = file.readBool(section, "b_enableAntialiasing", true);
    s.enableAmbientOcclusion = file.readBool(section, "b_enableAmbientOcclusion", true);
    s.enableCascadedShadowMaps = file.readBool(section, "b_enableCascadedShadowMaps", true);
    s.enablePointLightShadows = file.readBool(section, "b_enablePointLightShadows", true);
    s.enableSubsurfaceScattering = file.readBool(section, "b_enableSubsurfaceScattering", true);
}

} // namespace Vantor
