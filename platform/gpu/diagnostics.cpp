#include "platform/gpu/diagnostics.h"

#include "platform/gpu/gl_immediate_context.h"

namespace Vantor::Platform::Gpu {

uint64_t glCallCount(ID3D11DeviceContext* context) {
    return context ? static_cast<ImmediateContext*>(context)->glCallCount() : 0;
}

uint32_t takeGlError(ID3D11DeviceContext* context) {
    return context ? static_cast<ImmediateContext*>(context)->takeGlError() : 0;
}

} // namespace Vantor::Platform::Gpu
