/*
 * Runs the SPIRV-Tools validator for the OpenGL 4.5 environment over a copy of the bytes and
 * reports the outcome with a reason.
 */
#include "platform/gpu/spirv_validation.h"

#include <spirv-tools/libspirv.hpp>

#include <cstdint>
#include <cstring>
#include <vector>

namespace Vantor::Platform::Gpu {

bool validateSpirvForOpenGl(const void* bytes, size_t length, std::string& reason) {
    if (!bytes || length == 0 || length % sizeof(uint32_t) != 0) {
        reason = "not a whole number of 32-bit words";
        return false;
    }
    // The bytes may come unaligned from a file buffer; the validator reads whole words.
    std::vector<uint32_t> words(length / sizeof(uint32_t));
    std::memcpy(words.data(), bytes, length);
    spvtools::SpirvTools tools(SPV_ENV_OPENGL_4_5);
    reason.clear();
    tools.SetMessageConsumer(
        [&reason](spv_message_level_t, const char*, const spv_position_t&, const char* message) {
            // Later messages are dropped, so the first one the validator emits is kept.
            if (reason.empty())
                reason = message;
        });
    if (tools.Validate(words)) {
        // A valid module may still have produced a message, which must not be left as a reason.
        reason.clear();
        return true;
    }
    if (reason.empty())
        reason = "rejected without a message";
    return false;
}

} // namespace Vantor::Platform::Gpu
