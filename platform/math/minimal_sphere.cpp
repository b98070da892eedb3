/*
 * Finds the smallest sphere around a strided point set. minimalEnclosingSphere copies the finite
 * points into doubles, MinimalBall shuffles its own copy and solves for the ball, and the result
 * is then rounded to float with its radius measured again from the rounded centre. Inside
 * MinimalBall, the recursion collects up to four support points and ballThrough turns them into a
 * ball, falling back to smaller subsets when they are nearly collinear or coplanar.
 */
#include "platform/math/minimal_sphere.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <list>
#include <random>
#include <vector>

namespace Vantor {
namespace {

struct Vec {
    double x = 0, y = 0, z = 0;
};

Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator*(Vec a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
double dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

struct Ball {
    Vec centre;
    double radius = -1.0; // negative: empty
};

// Welzl's recursion in its move-to-front form over points in random order: expected linear
// time, exact up to the tolerance that decides whether a point lies outside.
class MinimalBall {
public:
    MinimalBall(std::vector<Vec> input, double tolerance) : tolerance(tolerance) {
        // The fixed seed makes repeated runs with the same standard library visit the points in
        // the same order and so give the same sphere.
        std::mt19937 random(12345);
        std::shuffle(input.begin(), input.end(), random);
        points.assign(input.begin(), input.end());
    }

    Ball solve() {
        Vec support[4];
        return moveToFront(points.end(), support, 0);
    }

private:
    bool outside(Vec p, const Ball& ball) const {
        // An empty ball contains nothing, so the first point tested is always taken into the
        // support set.
        if (ball.radius < 0.0)
            return true;
        // Support points lie on the surface only up to rounding; without the tolerance they could
        // count as outside again.
        const double reach = ball.radius + tolerance;
        return dot(p - ball.centre, p - ball.centre) > reach * reach;
    }

    // Returns the ball around the points before end that has the given support points on its
    // surface. Each level adds one support point, and four fix a sphere, so the recursion stops
    // there.
    Ball moveToFront(std::list<Vec>::iterator end, Vec* support, int supportCount) {
        Ball ball = ballThrough(support, supportCount);
        if (supportCount == 4)
            return ball;
        for (auto it = points.begin(); it != end;) {
            // The iterator steps on before the splice below, which would otherwise make the loop
            // resume from the front of the list.
            const auto current = it++;
            if (!outside(*current, ball))
                continue;
            support[supportCount] = *current;
            // Only the points before current have to be fitted again, now with current on the
            // surface. Inner calls may reorder that range but never change which points it holds.
            ball = moveToFront(current, support, supportCount + 1);
            // The move has to follow the recursion: with current already at the front, the range
            // before it would be empty. Points that enlarged the ball are then tested early in
            // later passes.
            points.splice(points.begin(), points, current);
        }
        return ball;
    }

    // The smallest ball with every support point on its surface.
    Ball ballThrough(const Vec* s, int count) const {
        switch (count) {
        case 0:
            return {};
        case 1:
            return {s[0], 0.0};
        case 2:
            return {(s[0] + s[1]) * 0.5, std::sqrt(dot(s[1] - s[0], s[1] - s[0])) * 0.5};
        case 3:
            return circumBall3(s);
        default:
            return circumBall4(s);
        }
    }

    Ball circumBall3(const Vec* s) const {
        const Vec a = s[1] - s[0], b = s[2] - s[0];
        const Vec n = cross(a, b);
        const double denominator = 2.0 * dot(n, n);
        // Also true when two of the points coincide, as both sides are then zero, so the division
        // below never sees a zero denominator.
        if (denominator <= degenerate(dot(a, a) * dot(b, b)))
            return smallestContaining(s, 3);
        // Circumcentre relative to s[0]. For (0,0,0), (2,0,0), (0,2,0): n = (0,0,4), denominator =
        // 32, and the sum (32,32,0) gives the offset (1,1,0) and radius sqrt(2).
        const Vec offset =
            (cross(n, a) * dot(b, b) + cross(b, n) * dot(a, a)) * (1.0 / denominator);
        return {s[0] + offset, std::sqrt(dot(offset, offset))};
    }

    Ball circumBall4(const Vec* s) const {
        const Vec a = s[1] - s[0], b = s[2] - s[0], c = s[3] - s[0];
        const double det = 2.0 * dot(a, cross(b, c));
        // The product of the three edge lengths has the same unit as det, so the test does not
        // depend on the size of the point set.
        const double scale = std::sqrt(dot(a, a) * dot(b, b) * dot(c, c));
        if (std::abs(det) <= degenerate(scale))
            return smallestContaining(s, 4);
        const Vec offset =
            (cross(b, c) * dot(a, a) + cross(c, a) * dot(b, b) + cross(a, b) * dot(c, c)) *
            (1.0 / det);
        return {s[0] + offset, std::sqrt(dot(offset, offset))};
    }

    static double degenerate(double scale) { return 1e-12 * scale; }

    // Nearly degenerate support sets (collinear or coplanar within rounding): the smallest ball
    // through a pair or a well-shaped triple of them that contains them all.
    Ball smallestContaining(const Vec* s, int count) const {
        Ball best;
        auto consider = [&](const Ball& candidate) {
            // The radius is compared first, which spares the containment test for candidates that
            // could not win.
            if (candidate.radius < 0.0 || (best.radius >= 0.0 && candidate.radius >= best.radius))
                return;
            for (int i = 0; i < count; ++i)
                if (outside(s[i], candidate))
                    return;
            best = candidate;
        };
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j) {
                const Vec pair[2] = {s[i], s[j]};
                consider(ballThrough(pair, 2));
                // Triples are tried for four points only; with three, the single triple is the
                // degenerate one that led here.
                for (int k = j + 1; k < count && count == 4; ++k) {
                    const Vec triple[3] = {s[i], s[j], s[k]};
                    const Vec a = s[j] - s[i], b = s[k] - s[i];
                    const Vec n = cross(a, b);
                    // The same threshold as in circumBall3, checked beforehand so that the call
                    // cannot fall back into this function.
                    if (2.0 * dot(n, n) > degenerate(dot(a, a) * dot(b, b)))
                        consider(circumBall3(triple));
                }
            }
        return best;
    }

    // A list, because splice keeps iterators valid, including those held by the outer levels of
    // the recursion.
    std::list<Vec> points;
    double tolerance;
};

Vec readPoint(const unsigned char* base, size_t index, size_t stride) {
    float3 p;
    // Copied bytewise, since an arbitrary stride may leave a point unaligned for float3.
    std::memcpy(&p, base + index * stride, sizeof(p));
    return {p.x, p.y, p.z};
}

} // namespace

SphereFit minimalEnclosingSphere(const void* points, size_t count, size_t stride) {
    if (!points || count == 0)
        return {};
    const auto* base = static_cast<const unsigned char*>(points);
    std::vector<Vec> input;
    input.reserve(count);
    constexpr double infinity = std::numeric_limits<double>::infinity();
    Vec low{infinity, infinity, infinity}, high{-infinity, -infinity, -infinity};
    for (size_t i = 0; i < count; ++i) {
        const Vec p = readPoint(base, i, stride);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            continue;
        input.push_back(p);
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    if (input.empty())
        return {};
    const double extent = std::sqrt(dot(high - low, high - low));
    // The tolerance follows the bounding box diagonal: a diagonal of 10 gives 1e-8. input is
    // copied here and stays intact for the radius pass below.
    const Ball ball = MinimalBall(input, 1e-9 * extent).solve();

    // The float centre, and a radius that reaches every point from it in float arithmetic.
    const float3 centre{static_cast<float>(ball.centre.x), static_cast<float>(ball.centre.y),
                        static_cast<float>(ball.centre.z)};
    // Rounding the centre to float shifts it slightly, so the solved radius might no longer reach
    // every point.
    double reach = 0.0;
    for (const Vec& p : input) {
        const Vec d = p - Vec{centre.x, centre.y, centre.z};
        reach = std::max(reach, dot(d, d));
    }
    float radius = static_cast<float>(std::sqrt(reach));
    // The conversion to float may round down; one step up restores the enclosure.
    if (static_cast<double>(radius) < std::sqrt(reach))
        radius = std::nextafter(radius, INFINITY);
    return {centre, radius};
}

} // namespace Vantor
