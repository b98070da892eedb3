// Feeds arbitrary bytes to the checks a compiled shader passes before any driver sees it: the
// structural scan of the module and the SPIR-V validator for OpenGL 4.5. Besides the sanitizers'
// checks: a refusal always carries its reason, and reading a module twice gives the same result.
#include "platform/gpu/spirv_reflection.h"
#include "platform/gpu/spirv_validation.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Vantor::Platform::Gpu;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SpirvModule module;
    const char* problem = nullptr;
    const bool wellFormed = reflectSpirv(data, size, module, &problem);
    require(wellFormed || problem != nullptr);
    if (!wellFormed)
        return 0;
    SpirvModule again;
    require(reflectSpirv(data, size, again) && again.stage == module.stage &&
            again.inputs.size() == module.inputs.size());
    std::string reason;
    const bool valid = validateSpirvForOpenGl(data, size, reason);
    require(valid == reason.empty());
    return 0;
}
