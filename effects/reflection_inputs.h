#pragma once

#include "platform/gpu/d3d11.h"

namespace Vantor {

// What both screen-space reflection effects read of the G-buffer.
struct ReflectionInputs {
    ID3D11ShaderResourceView* normalRoughness = nullptr; // target 0
    ID3D11ShaderResourceView* specular = nullptr;        // target 2
    ID3D11ShaderResourceView* depth = nullptr;
};

} // namespace Vantor
