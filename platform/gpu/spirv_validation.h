#pragma once

// Checks a SPIR-V module against the rules of OpenGL 4.5 before any driver sees it: drivers trust
// the modules they are given, and a damaged one can take the process down inside them.

#include <cstddef>
#include <string>

namespace Vantor::Platform::Gpu {

// True when the module is valid SPIR-V for an OpenGL 4.5 consumer; otherwise `reason` holds the
// validator's first complaint.
bool validateSpirvForOpenGl(const void* bytes, size_t length, std::string& reason);

} // namespace Vantor::Platform::Gpu
