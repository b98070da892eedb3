#pragma once

// Reads what the graphics layer needs to know of a compiled SPIR-V module without a driver: the
// stage of its entry point and the inputs it declares (the vertex-shader input signature).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vantor::Platform::Gpu {

enum class SpirvStage { Unknown, Vertex, Fragment, Other };
enum class SpirvScalar { Float, Int, Uint };

struct SpirvInput {
    uint32_t location = 0;
    uint32_t components = 0;
    SpirvScalar scalar = SpirvScalar::Float;
};

struct SpirvModule {
    SpirvStage stage = SpirvStage::Unknown;
    std::vector<SpirvInput> inputs; // user inputs with a location, built-ins left out
};

// False when the bytes are not a well-formed SPIR-V module with one entry point; `problem` then
// says which part is wrong.
bool reflectSpirv(const void* bytes, size_t length, SpirvModule& module,
                  const char** problem = nullptr);

} // namespace Vantor::Platform::Gpu
