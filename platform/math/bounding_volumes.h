#pragma once

#include "platform/math/types.h"

#include <cstddef>

// Bounding volumes of the platform math layer. Matrices are in its row-vector convention and
// may carry a uniform scale; orientations are unit quaternions (x, y, z, w).
namespace Vantor {

struct BoundingSphere {
    float3 centre;
    float radius = 1.0f;

    // The smallest sphere around count points, read every stride bytes (the first float3 at
    // each position). Non-finite points are left out.
    static void CreateFromPoints(BoundingSphere& out, size_t count, const float3* points,
                                 size_t stride);
    // The sphere carried by m; the radius grows with the largest scale of m's rows.
    void Transform(BoundingSphere& out, const float4x4& m) const;
};

// Axis-aligned box as centre and half-extents.
struct BoundingBox {
    float3 centre;
    float3 extents{1.0f, 1.0f, 1.0f};

    static void CreateFromPoints(BoundingBox& out, size_t count, const float3* points,
                                 size_t stride);
    // The axis-aligned box around this box carried by m.
    void Transform(BoundingBox& out, const float4x4& m) const;
};

struct BoundingOrientedBox {
    float3 centre;
    float3 extents{1.0f, 1.0f, 1.0f};
    float4 orientation{0.0f, 0.0f, 0.0f, 1.0f};
};

// A view frustum: apex at origin, looking along +z of its orientation; the side planes are
// given by their slopes x/z and y/z, the near and far planes by their z.
struct BoundingFrustum {
    float3 origin;
    float4 orientation{0.0f, 0.0f, 0.0f, 1.0f};
    float rightSlope = 1.0f;
    float leftSlope = -1.0f;
    float topSlope = 1.0f;
    float bottomSlope = -1.0f;
    float nearZ = 0.0f;
    float farZ = 1.0f;

    static constexpr size_t cornerCount = 8;

    // The frustum of a perspective projection matrix (apex at the origin, no rotation).
    static void CreateFromMatrix(BoundingFrustum& out, const float4x4& projection);
    // The frustum carried by a rigid transform with an optional uniform scale.
    void Transform(BoundingFrustum& out, const float4x4& m) const;
    // The near-plane corners, then the far-plane ones, each bottom-left, top-left, top-right,
    // bottom-right as seen along the view direction.
    void GetCorners(float3* corners) const;

    // Overlap tests. They never report a volume that overlaps the frustum as separate; volumes
    // with non-finite extents always overlap.
    bool Intersects(const BoundingSphere& sphere) const;
    bool Intersects(const BoundingOrientedBox& box) const;
};

} // namespace Vantor
