#pragma once

// Waiting for the GPU, for measurements that must see a piece of work complete before the clock
// is read again.

#include "platform/gpu/d3d11.h"

namespace Vantor::Platform::Gpu {

// Returns once every command issued on the immediate context so far has executed.
void waitForGpu(ID3D11DeviceContext* context);

} // namespace Vantor::Platform::Gpu
