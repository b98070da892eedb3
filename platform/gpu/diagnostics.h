#pragma once

// Counters of the graphics layer for tests and benchmarks.

#include "platform/gpu/d3d11.h"

#include <cstdint>

namespace Vantor::Platform::Gpu {

// The number of OpenGL calls the immediate context has issued since it was created.
uint64_t glCallCount(ID3D11DeviceContext* context);

// The first OpenGL error recorded on the context's thread since the last call (0 for none), so
// tests can prove that what they drew used OpenGL correctly.
uint32_t takeGlError(ID3D11DeviceContext* context);

} // namespace Vantor::Platform::Gpu
