#include "renderer/light_bounds.h"

#include "entities/components.h"
#include "simulation/math_functions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Vantor {

namespace {

// The smallest sphere around a cone of half angle `halfAngle` and length `length` whose far end
// is the cap of the sphere of that radius around the apex. Below 45 degrees the sphere passes
// through the apex and the cap's rim; up to 90 degrees the rim is its great circle; wider cones
// keep the whole sphere of their range.
BoundingSphere coneReach(float3 apex, float3 axis, float halfAngle, float length) {
    if (halfAngle >= std::numbers::pi_v<float> / 2)
        return {apex, length};
    const float cosine = std::cos(halfAngle);
    if (halfAngle <= std::numbers::pi_v<float> / 4) {
        const float radius = length / (2.0f * cosine);
        return {apex + axis * radius, radius};
    }
    return {apex + axis * (length * cosine), length * std::sin(halfAngle)};
}

INT toPixel(float coordinate) {
    return static_cast<INT>(coordinate);
}

} // namespace

std::optional<BoundingSphere> lightReach(const LightRecord& viewLight) {
    if (viewLight.lightType == LightType::Directional)
        return std::nullopt;
    const BoundingSphere whole{viewLight.position, viewLight.range};
    const float3 axis = normalize3(viewLight.direction);
    if (viewLight.lightType != LightType::Spot || (axis.x == 0 && axis.y == 0 && axis.z == 0))
        return whole;
    // The light's cone angles are full angles.
    return coneReach(viewLight.position, axis, viewLight.outerAngle * 0.5f, viewLight.range);
}

D3D11_RECT viewportRect(const D3D11_VIEWPORT& viewport) {
    return {toPixel(std::floor(viewport.TopLeftX)), toPixel(std::floor(viewport.TopLeftY)),
            toPixel(std::ceil(viewport.TopLeftX + viewport.Width)),
            toPixel(std::ceil(viewport.TopLeftY + viewport.Height))};
}

D3D11_RECT screenRectOf(const BoundingSphere& sphere, const Matrix4x4& projection, float nearZ,
                        const D3D11_VIEWPORT& viewport) {
    const D3D11_RECT whole = viewportRect(viewport);
    const D3D11_RECT nothing{whole.left, whole.top, whole.left, whole.top};
    if (sphere.centre.z + sphere.radius <= nearZ)
        return nothing;
    if (!(sphere.radius >= 0.0f) || sphere.centre.z - sphere.radius <= nearZ)
        return whole;
    // The projections of the corners of the box around the sphere bound its projection; all of
    // them lie in front of the near plane.
    float minX = 1.0f, maxX = -1.0f, minY = 1.0f, maxY = -1.0f;
    for (int corner = 0; corner < 8; ++corner) {
        const float4 point{sphere.centre.x + ((corner & 1) ? sphere.radius : -sphere.radius),
                           sphere.centre.y + ((corner & 2) ? sphere.radius : -sphere.radius),
                           sphere.centre.z + ((corner & 4) ? sphere.radius : -sphere.radius), 1.0f};
        const float4 clip = transformHomogeneous(projection, point);
        minX = std::min(minX, clip.x);
        maxX = std::max(maxX, clip.x);
        minY = std::min(minY, clip.y);
        maxY = std::max(maxY, clip.y);
    }
    if (!(minX < 1.0f && maxX > -1.0f && minY < 1.0f && maxY > -1.0f))
        return nothing;
    // Clip space y points up, pixel rows go down.
    const auto column = [&](float x) {
        return viewport.TopLeftX + (std::clamp(x, -1.0f, 1.0f) * 0.5f + 0.5f) * viewport.Width;
    };
    const auto row = [&](float y) {
        return viewport.TopLeftY + (0.5f - std::clamp(y, -1.0f, 1.0f) * 0.5f) * viewport.Height;
    };
    const D3D11_RECT rect{toPixel(std::floor(column(minX))), toPixel(std::floor(row(maxY))),
                          toPixel(std::ceil(column(maxX))), toPixel(std::ceil(row(minY)))};
    return {std::max(rect.left, whole.left), std::max(rect.top, whole.top),
            std::min(rect.right, whole.right), std::min(rect.bottom, whole.bottom)};
}

D3D11_RECT unite(const D3D11_RECT& a, const D3D11_RECT& b) {
    if (isEmpty(a))
        return b;
    if (isEmpty(b))
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

} // namespace Vantor
