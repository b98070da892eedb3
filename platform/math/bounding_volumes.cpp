/*
 * Builds spheres, boxes and view frusta, moves them by matrices and tests frusta against spheres
 * and oriented boxes. Matrices act on row vectors, with the translation in the fourth row. A
 * frustum is stored as an origin, an orientation, four side slopes and two depths; both tests
 * expand it into corners and planes in its own frame and bring the other shape there. Comparisons
 * are written so that a small tolerance, and a NaN in the tested shape, lean towards reporting an
 * intersection.
 */
#include "platform/math/bounding_volumes.h"

#include "platform/math/matrix_functions.h"
#include "platform/math/minimal_sphere.h"
#include "platform/math/quaternion.h"

#include <algorithm>
#include <cstring>

namespace Vantor {
namespace {

// The rows are the images of the x, y and z axes, so a matrix scaling them by 2, 3 and 1 gives 3.
// Taking the largest keeps a sphere big enough under uneven scaling along the axes.
float largestRowScale(const float4x4& m) {
    float largest = 0.0f;
    for (int i = 0; i < 3; ++i)
        largest = std::max(largest, lengthSquared({m.m[i][0], m.m[i][1], m.m[i][2]}));
    return std::sqrt(largest);
}

// The stride is in bytes, so points can sit inside larger vertices; copying avoids any alignment
// demand.
float3 pointAt(const float3* points, size_t index, size_t stride) {
    float3 p;
    std::memcpy(&p, reinterpret_cast<const unsigned char*>(points) + index * stride, sizeof(p));
    return p;
}

struct Plane {
    float3 normal; // unit, pointing out of the frustum
    float offset;  // inside: normal . p <= offset
};

// The frustum in its own frame: apex at the origin, looking along +z.
struct LocalFrustum {
    float3 corners[BoundingFrustum::cornerCount];
    Plane planes[6];
    float tolerance;

    // A slope is x/z or y/z, so a left slope of -1 puts the left side at x = -2 where z = 2.
    // Corners 0 to 3 form the near rectangle and 4 to 7 the far one in the same order, which the
    // edge table relies on.
    explicit LocalFrustum(const BoundingFrustum& f) {
        const float depths[2] = {f.nearZ, f.farZ};
        for (int k = 0; k < 2; ++k) {
            const float z = depths[k];
            corners[4 * k + 0] = {f.leftSlope * z, f.bottomSlope * z, z};
            corners[4 * k + 1] = {f.leftSlope * z, f.topSlope * z, z};
            corners[4 * k + 2] = {f.rightSlope * z, f.topSlope * z, z};
            corners[4 * k + 3] = {f.rightSlope * z, f.bottomSlope * z, z};
        }
        planes[0] = {{0, 0, -1}, -f.nearZ};
        planes[1] = {{0, 0, 1}, f.farZ};
        // A point is inside the right plane while x - rightSlope * z <= 0. The other sides follow
        // the same pattern, and their offset is 0 because they pass through the apex.
        planes[2] = throughApex({1, 0, -f.rightSlope});
        planes[3] = throughApex({-1, 0, f.leftSlope});
        planes[4] = throughApex({0, 1, -f.topSlope});
        planes[5] = throughApex({0, -1, f.bottomSlope});
        // The tolerance grows with the largest corner coordinate, as float rounding does: 1000
        // gives 0.01, and anything below 1 counts as 1.
        float size = 1.0f;
        for (const float3& c : corners)
            size = std::max(size, std::max({std::abs(c.x), std::abs(c.y), std::abs(c.z)}));
        tolerance = 1e-5f * size;
    }

    static Plane throughApex(float3 n) { return {n * (1.0f / length(n)), 0.0f}; }

    // The frustum's extent along an axis.
    void project(float3 axis, float& low, float& high) const {
        low = high = dot(axis, corners[0]);
        for (size_t i = 1; i < BoundingFrustum::cornerCount; ++i) {
            const float d = dot(axis, corners[i]);
            low = std::min(low, d);
            high = std::max(high, d);
        }
    }

    // True when the interval [centre - radius, centre + radius] along a unit axis lies clear of
    // the frustum. NaN compares false, so it never separates.
    bool separates(float3 axis, float centre, float radius) const {
        float low, high;
        project(axis, low, high);
        return centre - radius > high + tolerance || centre + radius < low - tolerance;
    }

    static constexpr int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                         {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
};

float3 closestOnSegment(float3 p, float3 a, float3 b) {
    const float3 ab = b - a;
    const float denominator = lengthSquared(ab);
    // A segment of zero length would divide by zero, so its start point stands for it.
    if (!(denominator > 0.0f))
        return a;
    const float t = std::clamp(dot(p - a, ab) / denominator, 0.0f, 1.0f);
    return a + ab * t;
}

} // namespace

void BoundingSphere::CreateFromPoints(BoundingSphere& out, size_t count, const float3* points,
                                      size_t stride) {
    const SphereFit fit = minimalEnclosingSphere(points, count, stride);
    out.centre = fit.centre;
    out.radius = fit.radius;
}

void BoundingSphere::Transform(BoundingSphere& out, const float4x4& m) const {
    out.centre = transformPoint(centre, m);
    out.radius = radius * largestRowScale(m);
}

void BoundingBox::CreateFromPoints(BoundingBox& out, size_t count, const float3* points,
                                   size_t stride) {
    // No points give a box of zero size at the origin.
    if (!points || count == 0) {
        out.centre = {};
        out.extents = {};
        return;
    }
    float3 low = pointAt(points, 0, stride), high = low;
    for (size_t i = 1; i < count; ++i) {
        const float3 p = pointAt(points, i, stride);
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    out.centre = (low + high) * 0.5f;
    out.extents = (high - low) * 0.5f;
}

void BoundingBox::Transform(BoundingBox& out, const float4x4& m) const {
    const float e[3] = {extents.x, extents.y, extents.z};
    float3 reach;
    float* r = &reach.x;
    // Absolute values add up the furthest reach of the three box axes along each output axis. A
    // quarter turn about z turns extents (1, 2, 3) into (2, 1, 3). The result encloses the turned
    // box but may be larger than it.
    for (int j = 0; j < 3; ++j)
        r[j] = std::abs(m.m[0][j]) * e[0] + std::abs(m.m[1][j]) * e[1] + std::abs(m.m[2][j]) * e[2];
    out.centre = transformPoint(centre, m);
    out.extents = reach;
}

// Unprojects six clip-space points and reads slopes and depths off them. The projection must be an
// invertible perspective one that maps the near plane to depth 0 and the far plane to 1.
void BoundingFrustum::CreateFromMatrix(BoundingFrustum& out, const float4x4& projection) {
    const float4x4 inverse = XMMatrixInverse(nullptr, projection);
    // Clip-space points on the right, left, top, bottom, near and far planes.
    const float clip[6][3] = {{1, 0, 1}, {-1, 0, 1}, {0, 1, 1}, {0, -1, 1}, {0, 0, 0}, {0, 0, 1}};
    float3 view[6];
    for (int i = 0; i < 6; ++i) {
        const float* c = clip[i];
        float v[4];
        for (int j = 0; j < 4; ++j)
            v[j] = c[0] * inverse.m[0][j] + c[1] * inverse.m[1][j] + c[2] * inverse.m[2][j] +
                   inverse.m[3][j];
        view[i] = {v[0] / v[3], v[1] / v[3], v[2] / v[3]};
    }
    out.origin = {};
    out.orientation = {0, 0, 0, 1};
    // The side planes pass through the eye, so x/z is the same at any depth and one point per side
    // is enough.
    out.rightSlope = view[0].x / view[0].z;
    out.leftSlope = view[1].x / view[1].z;
    out.topSlope = view[2].y / view[2].z;
    out.bottomSlope = view[3].y / view[3].z;
    out.nearZ = view[4].z;
    out.farZ = view[5].z;
}

// Slopes are ratios and survive uniform scaling, so only the depths are scaled: with a scale of 2,
// a near depth of 0.1 becomes 0.2. Uneven scaling or shear cannot be represented and is
// approximated by the largest row scale.
void BoundingFrustum::Transform(BoundingFrustum& out, const float4x4& m) const {
    const float scale = largestRowScale(m);
    float4 q = quaternionProduct(quaternionFromRows(m), orientation);
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q = {q.x / len, q.y / len, q.z / len, q.w / len};
    out.origin = transformPoint(origin, m);
    out.orientation = q;
    out.rightSlope = rightSlope;
    out.leftSlope = leftSlope;
    out.topSlope = topSlope;
    out.bottomSlope = bottomSlope;
    out.nearZ = nearZ * scale;
    out.farZ = farZ * scale;
}

void BoundingFrustum::GetCorners(float3* corners) const {
    const LocalFrustum local(*this);
    for (size_t i = 0; i < cornerCount; ++i)
        corners[i] = quaternionRotate(local.corners[i], orientation) + origin;
}

// Rejects by planes first, then accepts a centre inside, and otherwise measures the distance to
// the nearest face or edge.
bool BoundingFrustum::Intersects(const BoundingSphere& sphere) const {
    const LocalFrustum f(*this);
    const float3 c = quaternionRotateInverse(sphere.centre - origin, orientation);
    const float r = sphere.radius;

    float distances[6];
    bool inside = true;
    for (int i = 0; i < 6; ++i) {
        distances[i] = dot(f.planes[i].normal, c) - f.planes[i].offset;
        if (distances[i] > r + f.tolerance)
            return false;
        // Written as a negation so that a NaN distance counts as inside and the sphere is reported
        // as intersecting.
        inside = inside && !(distances[i] > 0.0f);
    }
    if (inside)
        return true;

    // The centre is outside: the nearest point of the frustum lies on a face the centre faces,
    // or on an edge.
    for (int i = 0; i < 6; ++i) {
        if (!(distances[i] > 0.0f))
            continue;
        // If the foot of the perpendicular lies on the face itself, the sphere reaches it, because
        // the first loop has already bounded this distance by the radius.
        const float3 onPlane = c - f.planes[i].normal * distances[i];
        bool onFace = true;
        for (int j = 0; j < 6 && onFace; ++j)
            onFace =
                j == i || !(dot(f.planes[j].normal, onPlane) - f.planes[j].offset > f.tolerance);
        if (onFace)
            return true;
    }
    // Passing every plane is not enough near an edge. With slopes of 1 and -1 and depths 1 to 10,
    // a sphere at (12, 0, 11) of radius 1.5 is 1 beyond the far plane and 0.71 beyond the right
    // one, yet 2.24 from the nearest edge point (10, 0, 10), so it misses.
    const float reach = r + f.tolerance;
    for (const auto& edge : LocalFrustum::edges) {
        const float3 nearest = closestOnSegment(c, f.corners[edge[0]], f.corners[edge[1]]);
        if (!(lengthSquared(c - nearest) > reach * reach))
            return true;
    }
    return false;
}

// Separating axis test: two convex shapes are apart exactly when some face normal of either, or a
// cross product of an edge from each, separates their projections. The cheap plane tests run
// first.
bool BoundingFrustum::Intersects(const BoundingOrientedBox& box) const {
    const LocalFrustum f(*this);
    const float3 c = quaternionRotateInverse(box.centre - origin, orientation);
    // The conjugate undoes the frustum's rotation, so the product takes box axes straight into the
    // frustum's frame.
    const float4 relative = quaternionProduct(
        {-orientation.x, -orientation.y, -orientation.z, orientation.w}, box.orientation);
    const float3 axes[3] = {quaternionRotate({1, 0, 0}, relative),
                            quaternionRotate({0, 1, 0}, relative),
                            quaternionRotate({0, 0, 1}, relative)};
    const float e[3] = {box.extents.x, box.extents.y, box.extents.z};
    // Half the length of the box's projection onto a unit axis.
    auto boxRadius = [&](float3 axis) {
        return std::abs(dot(axis, axes[0])) * e[0] + std::abs(dot(axis, axes[1])) * e[1] +
               std::abs(dot(axis, axes[2])) * e[2];
    };

    bool inside = true;
    for (const Plane& plane : f.planes) {
        const float distance = dot(plane.normal, c) - plane.offset;
        const float radius = boxRadius(plane.normal);
        if (distance - radius > f.tolerance)
            return false;
        // Here distance + radius is the box's furthest point beyond the plane; if it is never
        // positive, the box lies wholly inside.
        inside = inside && !(distance + radius > 0.0f);
    }
    if (inside)
        return true;

    for (const float3& axis : axes)
        if (f.separates(axis, dot(axis, c), boxRadius(axis)))
            return false;

    // Opposite near and far edges are parallel, so the twelve edges have just six directions.
    const float3 edgeDirections[6] = {{1, 0, 0},
                                      {0, 1, 0},
                                      {leftSlope, bottomSlope, 1},
                                      {leftSlope, topSlope, 1},
                                      {rightSlope, topSlope, 1},
                                      {rightSlope, bottomSlope, 1}};
    for (const float3& edge : edgeDirections) {
        for (const float3& boxAxis : axes) {
            const float3 axis = cross(edge, boxAxis);
            const float len = length(axis);
            // Nearly parallel edges give a cross product too short to normalise. The test is
            // relative to the edge's length because the slanted directions are not unit vectors.
            if (!(len > 1e-6f * length(edge)))
                continue;
            const float3 unit = axis * (1.0f / len);
            if (f.separates(unit, dot(unit, c), boxRadius(unit)))
                return false;
        }
    }
    return true;
}

} // namespace Vantor
