#pragma once

// What the graphics layer can tell about itself: counters for tests and benchmarks, why a call
// failed, and the driver's own error messages.

#include "platform/gpu/d3d11.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace Vantor::Platform::Gpu {

// The number of OpenGL calls the immediate context has issued since it was created.
uint64_t glCallCount(ID3D11DeviceContext* context);

// The first OpenGL error recorded on the context's thread since the last call (0 for none), so
// tests can prove that what they drew used OpenGL correctly.
uint32_t takeGlError(ID3D11DeviceContext* context);

// Why the last failed call of the graphics layer on the calling thread failed, then forgets it:
// the object, the field, its value and the limit it broke ("Texture2D: Width 0 (must be
// 1..16384)"). Empty when nothing failed since the last take. Creation calls may run on any
// thread, so each thread has its own reason.
std::string takeFailureReason();

void recordFailureReason(std::string reason);

// Records the reason built from `parts` for the calling thread and returns `code`: every failing
// check of the graphics layer returns through here.
template <class... Parts> HRESULT fail(HRESULT code, const Parts&... parts) {
    std::ostringstream reason;
    (reason << ... << parts);
    recordFailureReason(reason.str());
    return code;
}

// Contexts prepared from now on report the driver's messages of high severity (OpenGL errors)
// through a callback. On by default in debug builds; the tests turn it on so that an OpenGL error
// fails the test that caused it.
void requestGlDebugMessages(bool on);
bool glDebugMessagesRequested();

// The high-severity driver messages reported since the last call, oldest first.
std::vector<std::string> takeGlDebugMessages();

} // namespace Vantor::Platform::Gpu
