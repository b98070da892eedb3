// Feeds arbitrary text to the input-script reader. Besides the sanitizers' checks: a refused
// script names a line, an accepted one is in frame order with every value inside the range its
// event carries.
#include "app/input_script.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Vantor;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

bool withinDeviceRange(int32_t value) {
    return value >= -32767 && value <= 32767;
}

void checkAccepted(const InputScript& script) {
    require(std::is_sorted(script.events.begin(), script.events.end(),
                           [](const auto& a, const auto& b) { return a.frame < b.frame; }));
    for (const ScriptedInput& event : script.events) {
        require(withinDeviceRange(event.dx) && withinDeviceRange(event.dy));
        require(withinDeviceRange(event.wheelDelta));
        if (event.kind == ScriptedInput::Kind::KeyDown || event.kind == ScriptedInput::Kind::KeyUp)
            require(event.key != 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    InputScript script;
    std::string error;
    if (parseInputScript(text, script, error))
        checkAccepted(script);
    else
        require(error.rfind("line ", 0) == 0);
    return 0;
}
