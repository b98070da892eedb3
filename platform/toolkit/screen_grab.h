#pragma once

// Saving a texture to an image file, as the platform's toolkit does for screenshots.

#include "platform/gpu/d3d11.h"

#include <string>

namespace Vantor::Platform::Toolkit {

enum class ContainerFormat { Png };

// Writes subresource 0 of a 2D texture to `fileName`. 8-bit RGBA and BGRA formats (sRGB or
// not) are written as they are stored, as RGB: a render target's alpha is not part of the picture.
// Other formats give E_NOTIMPL; a file that cannot be written gives E_FAIL.
HRESULT SaveWICTextureToFile(ID3D11DeviceContext* context, ID3D11Resource* source,
                             ContainerFormat container, const std::string& fileName);

} // namespace Vantor::Platform::Toolkit
