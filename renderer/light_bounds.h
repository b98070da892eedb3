#pragma once

// Where on the screen a light can add anything: the rectangle its light passes are scissored to.

#include "platform/gpu/d3d11.h"
#include "platform/math/bounding_volumes.h"
#include "platform/math/types.h"
#include "renderer/renderer_constants.h"
#include "simulation/matrix.h"

#include <cstdint>
#include <optional>

namespace Vantor {

// The sphere around everything a point or spot light (in view space) can reach: its range
// around it, or for a spot light the smaller sphere around its cone cut off at the range.
// None for a directional light, which reaches everything.
std::optional<BoundingSphere> lightReach(const LightRecord& viewLight);

// The pixels of `viewport` covered by the view-space sphere's projection, a conservative
// rectangle; the whole viewport when the sphere reaches the near plane, and an empty one when it
// lies outside the view.
D3D11_RECT screenRectOf(const BoundingSphere& sphere, const Matrix4x4& projection, float nearZ,
                        const D3D11_VIEWPORT& viewport);

// The whole viewport as a rectangle.
D3D11_RECT viewportRect(const D3D11_VIEWPORT& viewport);

inline bool isEmpty(const D3D11_RECT& rect) {
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

inline int64_t area(const D3D11_RECT& rect) {
    return isEmpty(rect) ? 0 : int64_t{rect.right - rect.left} * (rect.bottom - rect.top);
}

// The smallest rectangle holding both.
D3D11_RECT unite(const D3D11_RECT& a, const D3D11_RECT& b);

} // namespace Vantor
