// Feeds arbitrary text to the settings reader as a settings file. Besides the sanitizers' checks:
// every key reads the same value twice, a client size is never left between 0 and the minimum,
// and the leading-number rule accepts exactly the values that begin with a number.
#include "app/settings.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Vantor;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

bool beginsWithNumber(const std::string& text) {
    size_t i = text.find_first_not_of(" \t\n\v\f\r");
    if (i == std::string::npos)
        return false;
    if (text[i] == '-' || text[i] == '+')
        ++i;
    return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ProfileFile file = ProfileFile::fromText(text);
    Settings first, second;
    readGraphicsSettings(first, file, {1920, 1080});
    readRendererSettings(first, file);
    readGraphicsSettings(second, file, {1920, 1080});
    readRendererSettings(second, file);
    require(first.clientWidth == second.clientWidth && first.clientHeight == second.clientHeight);
    require(first.clientWidth < 0 || first.clientWidth >= minimumClientSide);
    require(first.clientHeight < 0 || first.clientHeight >= minimumClientSide);
    require(first.enableBloom == second.enableBloom);
    require(parseProfileInt(text).has_value() == beginsWithNumber(text));
    return 0;
}
