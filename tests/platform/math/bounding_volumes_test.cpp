/*
 * Checks how spheres, boxes and frustums are fitted, transformed and intersected, using values
 * worked by hand and slower reference code. Small helpers build the point sets, and the fitted
 * spheres are compared with a known radius or with an iterative estimate. The named frustum cases
 * and the random trials use the same frustum placed in the world, so its planes can be worked out
 * once. The random trials compare the intersection results with planes rebuilt from the frustum's
 * corners.
 */
#include "platform/math/bounding_volumes.h"
#include "platform/math/matrix_functions.h"
#include "platform/math/quaternion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace Vantor {
namespace {

constexpr float pi = std::numbers::pi_v<float>;

// The reach starts at zero, so an empty set gives 0. A NaN distance is passed over, because
// std::max keeps its first argument when the comparison is false.
float farthest(const std::vector<float3>& points, float3 centre) {
    float reach = 0.0f;
    for (float3 p : points)
        reach = std::max(reach, length(p - centre));
    return reach;
}

// An independent, slowly converging estimate of the smallest enclosing sphere's radius (never
// below the true one): step the centre toward the farthest point by 1 / (i + 1).
float iterativeSphereRadius(const std::vector<float3>& points, int iterations) {
    // The first point is the starting centre, so the set must not be empty.
    float3 centre = points[0];
    for (int i = 1; i <= iterations; ++i) {
        float3 far = points[0];
        for (float3 p : points)
            if (lengthSquared(p - centre) > lengthSquared(far - centre))
                far = p;
        // Step 1 goes half the way and step 2 a third, so the centre is the running average of the
        // start and the farthest points met. The shrinking steps let it settle instead of swinging
        // between opposite points.
        centre += (far - centre) * (1.0f / static_cast<float>(i + 1));
    }
    // Measuring again from the final centre gives a sphere that does enclose the set, which is why
    // the estimate can only err upward.
    return farthest(points, centre);
}

BoundingSphere fitted(const std::vector<float3>& points) {
    BoundingSphere sphere;
    BoundingSphere::CreateFromPoints(sphere, points.size(), points.data(), sizeof(float3));
    return sphere;
}

// Walks rings + 1 latitudes from pole to pole along y. The pole rows collapse to nearly one point
// repeated, so the fit meets duplicates too. With 24 rings and 48 segments this gives 25 * 48 =
// 1200 points.
std::vector<float3> sphereSurface(float3 centre, float radius, int rings, int segments) {
    std::vector<float3> points;
    for (int i = 0; i <= rings; ++i) {
        const float phi = pi * static_cast<float>(i) / static_cast<float>(rings);
        for (int j = 0; j < segments; ++j) {
            const float theta = 2.0f * pi * static_cast<float>(j) / static_cast<float>(segments);
            points.push_back(centre + float3{std::sin(phi) * std::cos(theta), std::cos(phi),
                                             std::sin(phi) * std::sin(theta)} *
                                          radius);
        }
    }
    return points;
}

// A standing figure in bind pose, arms out: box torso and limbs, a sphere head, with the
// uneven vertex density of a real mesh.
std::vector<float3> characterPoints() {
    // The fixed seed repeats the same number sequence in each run, so a failure can be reproduced.
    std::mt19937 random(3);
    std::vector<float3> points;
    auto addBox = [&](float3 low, float3 high, int count) {
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (int i = 0; i < count; ++i)
            points.push_back({low.x + (high.x - low.x) * u(random),
                              low.y + (high.y - low.y) * u(random),
                              low.z + (high.z - low.z) * u(random)});
    };
    addBox({-0.2f, 0.9f, -0.12f}, {0.2f, 1.5f, 0.12f}, 1500);    // torso
    addBox({-0.18f, 0.0f, -0.08f}, {-0.04f, 0.9f, 0.1f}, 800);   // left leg
    addBox({0.04f, 0.0f, -0.08f}, {0.18f, 0.9f, 0.1f}, 800);     // right leg
    addBox({-0.85f, 1.38f, -0.05f}, {-0.2f, 1.48f, 0.05f}, 600); // left arm
    addBox({0.2f, 1.38f, -0.05f}, {0.85f, 1.48f, 0.05f}, 600);   // right arm
    for (float3 p : sphereSurface({0.0f, 1.65f, 0.0f}, 0.12f, 12, 16))
        points.push_back(p);
    return points;
}

TEST(BoundingSphereTest, FitIsTightOnBoxSphereAndCharacterPointSets) {
    // Box: corners plus interior points; the minimal sphere is the half diagonal.
    std::vector<float3> box;
    // The three low bits of i choose the side on x, y and z: i = 5 gives (2, -1, 3.5).
    for (int i = 0; i < 8; ++i)
        box.push_back({i & 1 ? 2.0f : -2.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 3.5f : -0.5f});
    // These points lie inside the box, so they must neither move nor enlarge the sphere.
    for (int i = 0; i < 50; ++i)
        box.push_back({0.01f * static_cast<float>(i), 0.5f, 1.0f});
    const BoundingSphere boxSphere = fitted(box);
    // The sides are 4, 2 and 4, so the diagonal is sqrt(36) = 6 and the radius 3. z runs from -0.5
    // to 3.5, which puts the centre at 1.5.
    EXPECT_NEAR(boxSphere.radius, std::sqrt(16.0f + 4.0f + 16.0f) / 2.0f, 1e-4f);
    EXPECT_NEAR(boxSphere.centre.z, 1.5f, 1e-4f);

    const std::vector<float3> ball = sphereSurface({3.0f, -2.0f, 7.0f}, 2.5f, 24, 48);
    const BoundingSphere ballSphere = fitted(ball);
    // The two poles are 5 apart, so no enclosing sphere can have a radius below 2.5.
    EXPECT_NEAR(ballSphere.radius, 2.5f, 2.5e-4f);
    EXPECT_NEAR(ballSphere.centre.x, 3.0f, 1e-3f);

    const std::vector<float3> figure = characterPoints();
    const BoundingSphere figureSphere = fitted(figure);
    // The figure has no radius known in advance, so the fit must match or beat the estimate, with
    // 0.01 percent allowed for rounding.
    EXPECT_LE(figureSphere.radius, iterativeSphereRadius(figure, 4000) * 1.0001f);

    const std::vector<float3>* sets[] = {&box, &ball, &figure};
    for (const std::vector<float3>* set : sets) {
        const BoundingSphere s = fitted(*set);
        // There is no tolerance here: the radius has to cover the rounding of the fit, or a point
        // on the surface could come out just outside.
        EXPECT_LE(farthest(*set, s.centre), s.radius) << "every point lies inside";
    }
}

TEST(BoundingSphereTest, FitHandlesDegenerateSetsAndReadsWithTheStride) {
    struct Vertex {
        float3 position;
        float2 texcoord;
        float pad;
    };
    // The nines follow each position in memory. A reader stepping by sizeof(float3) would take (9,
    // 9, 9) as the second point and return a larger sphere.
    const std::vector<Vertex> collinear = {
        {{0, 0, 0}, {9, 9}, 9}, {{1, 1, 1}, {9, 9}, 9}, {{4, 4, 4}, {9, 9}, 9}};
    BoundingSphere sphere;
    BoundingSphere::CreateFromPoints(sphere, collinear.size(), &collinear[0].position,
                                     sizeof(Vertex));
    // The end points are sqrt(48) apart, so the radius is about 3.464 and the centre (2, 2, 2).
    EXPECT_NEAR(sphere.radius, std::sqrt(48.0f) / 2.0f, 1e-5f);
    EXPECT_NEAR(sphere.centre.y, 2.0f, 1e-5f);

    // Ten copies of one point have no extent; the radius must be 0 and not NaN.
    std::vector<float3> same(10, float3{1, 2, 3});
    EXPECT_FLOAT_EQ(fitted(same).radius, 0.0f);

    // A regular polygon in a plane: every support set of four is coplanar.
    std::vector<float3> ring;
    for (int i = 0; i < 64; ++i) {
        const float a = 2.0f * pi * static_cast<float>(i) / 64.0f;
        ring.push_back({std::cos(a) * 5.0f, 1.0f, std::sin(a) * 5.0f});
    }
    EXPECT_NEAR(fitted(ring).radius, 5.0f, 1e-4f);

    // The NaN point has to be left out: the two finite points are 2 apart, which gives radius 1.
    std::vector<float3> withNaN = {{0, 0, 0}, {2, 0, 0}, {NAN, 0, 0}};
    EXPECT_NEAR(fitted(withNaN).radius, 1.0f, 1e-6f);
}

TEST(BoundingBoxTest, FromPointsAndTransformGiveTheEnclosingAxisAlignedBox) {
    struct Vertex {
        float3 position;
        float3 normal;
    };
    // The large normals would show in the result if the stride were ignored. x runs from -1 to 3,
    // so the centre is 1 and the half-size 2; z runs from 0 to 1, so its half-size is 0.5.
    const Vertex vertices[] = {{{-1, 2, 0}, {50, 50, 50}}, {{3, -2, 1}, {-50, -50, -50}}};
    BoundingBox box;
    BoundingBox::CreateFromPoints(box, 2, &vertices[0].position, sizeof(Vertex));
    EXPECT_FLOAT_EQ(box.centre.x, 1.0f);
    EXPECT_FLOAT_EQ(box.extents.x, 2.0f);
    EXPECT_FLOAT_EQ(box.extents.y, 2.0f);
    EXPECT_FLOAT_EQ(box.extents.z, 0.5f);

    // A unit box turned 45 degrees about y and moved: x and z reach sqrt(2).
    const BoundingBox unit{{0, 0, 0}, {1, 1, 1}};
    float4x4 turn;
    const float c = std::cos(pi / 4), s = std::sin(pi / 4);
    // A default float4x4 is the identity, so only the differing entries are set. A world half-size
    // sums the local ones times the absolute entries: for x, 0.7071 + 0.7071 = 1.4142.
    turn.m[0][0] = c, turn.m[0][2] = -s, turn.m[2][0] = s, turn.m[2][2] = c;
    turn.m[3][0] = 10.0f;
    BoundingBox moved;
    unit.Transform(moved, turn);
    EXPECT_FLOAT_EQ(moved.centre.x, 10.0f);
    EXPECT_NEAR(moved.extents.x, std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(moved.extents.y, 1.0f, 1e-6f);

    BoundingSphere sphere{{1, 0, 0}, 2.0f};
    float4x4 scale;
    scale.m[0][0] = scale.m[1][1] = scale.m[2][2] = 3.0f;
    BoundingSphere grown;
    sphere.Transform(grown, scale);
    EXPECT_FLOAT_EQ(grown.radius, 6.0f);
    EXPECT_FLOAT_EQ(grown.centre.x, 3.0f);
}

// A frustum looking along +x from (1, 2, 3): view z turns to world x.
BoundingFrustum testFrustum() {
    BoundingFrustum local;
    // Half of the 90 degree angle gives a vertical slope of tan(45) = 1, and the aspect of 2
    // doubles it sideways. Depths 1 to 9 become world x from 2 to 10 below.
    BoundingFrustum::CreateFromMatrix(local, XMMatrixPerspectiveFovLH(pi / 2, 2.0f, 1.0f, 9.0f));
    // View x turns to world -z, view z to world x; the apex sits at (1, 2, 3).
    const float4x4 toWorld{{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 2, 3, 1}}};
    BoundingFrustum world;
    local.Transform(world, toWorld);
    return world;
}

TEST(BoundingFrustumTest, FromPerspectiveMatrixTransformAndCorners) {
    BoundingFrustum local;
    BoundingFrustum::CreateFromMatrix(local, XMMatrixPerspectiveFovLH(pi / 2, 2.0f, 1.0f, 9.0f));
    EXPECT_NEAR(local.topSlope, 1.0f, 1e-5f);
    EXPECT_NEAR(local.bottomSlope, -1.0f, 1e-5f);
    EXPECT_NEAR(local.rightSlope, 2.0f, 1e-5f);
    EXPECT_NEAR(local.leftSlope, -2.0f, 1e-5f);
    EXPECT_NEAR(local.nearZ, 1.0f, 1e-5f);
    EXPECT_NEAR(local.farZ, 9.0f, 1e-4f);

    float3 corners[8];
    testFrustum().GetCorners(corners);
    // Near bottom-left: view (-2, -1, 1) -> world (1 + 1, 2 - 1, 3 + 2).
    EXPECT_NEAR(corners[0].x, 2.0f, 1e-4f);
    EXPECT_NEAR(corners[0].y, 1.0f, 1e-4f);
    EXPECT_NEAR(corners[0].z, 5.0f, 1e-4f);
    // Far top-right: view (18, 9, 9) -> world (10, 11, -15).
    EXPECT_NEAR(corners[6].x, 10.0f, 1e-3f);
    EXPECT_NEAR(corners[6].y, 11.0f, 1e-3f);
    EXPECT_NEAR(corners[6].z, -15.0f, 1e-3f);
}

TEST(BoundingFrustumTest, KnownSpheresAndBoxes) {
    const BoundingFrustum f = testFrustum();
    struct Case {
        const char* what;
        float3 centre;
        float radius;
        bool expected;
    };
    // The near plane is world x = 2, so a sphere at 1.5 with radius 0.6 reaches 2.1 and touches.
    // The far top edge passes through x = 10, y = 11. From (11.2, 12.2) it is sqrt(1.44 + 1.44) =
    // 1.70 away, more than the radius of 1.5, although the far plane is only 1.2 away. The two
    // largest radii check that overflow or infinity does not turn into a rejection.
    const Case spheres[] = {
        {"inside", {6, 2, 3}, 0.5f, true},
        {"behind the apex", {-1, 2, 3}, 0.5f, false},
        {"reaching through the near plane", {1.5f, 2, 3}, 0.6f, true},
        {"beyond the far plane", {11.5f, 2, 3}, 1.0f, false},
        {"straddling the far plane", {11.5f, 2, 3}, 2.0f, true},
        {"beside a side plane", {5, 2, -13}, 1.0f, false},
        // Inside the far plane's and the top plane's reach but clear of their shared edge.
        {"off the far top edge", {11.2f, 12.2f, 3}, 1.5f, false},
        {"on the far top edge", {10.5f, 11.5f, 3}, 1.0f, true},
        {"containing everything", {0, 0, 0}, 1000.0f, true},
        {"unbounded", {0, 0, 0}, FLT_MAX, true},
        {"infinite", {0, 0, 0}, INFINITY, true},
    };
    for (const Case& c : spheres)
        EXPECT_EQ(f.Intersects(BoundingSphere{c.centre, c.radius}), c.expected) << c.what;

    // A quaternion holds half the angle, so pi / 8 makes a turn of 45 degrees about z.
    const float s = std::sin(pi / 8), co = std::cos(pi / 8);
    struct BoxCase {
        const char* what;
        BoundingOrientedBox box;
        bool expected;
    };
    // The turned box at y = 8 has its centre 0.71 outside the top plane and reaches 1 along that
    // plane's normal, so it crosses. For the box by the edge, the edge lies 2.26 away along the
    // box's thin axis, where its half-size is 0.3, so the two are apart.
    const BoxCase boxes[] = {
        {"inside", {{6, 2, 3}, {0.5f, 0.5f, 0.5f}, {0, 0, 0, 1}}, true},
        {"behind", {{-2, 2, 3}, {0.5f, 0.5f, 0.5f}, {0, 0, 0, 1}}, false},
        {"turned, crossing the top plane", {{6, 8, 3}, {1, 1, 1}, {0, 0, s, co}}, true},
        {"turned, beside the top far edge",
         {{11.6f, 12.6f, 3}, {0.3f, 2, 2}, {0, 0, s, co}},
         false},
        {"unbounded", {{0, 0, 0}, {FLT_MAX, FLT_MAX, FLT_MAX}, {0, 0, 0, 1}}, true},
    };
    for (const BoxCase& c : boxes)
        EXPECT_EQ(f.Intersects(c.box), c.expected) << c.what;
}

// Point-in-frustum from the corners alone, independent of the slopes.
class CornerFrustum {
public:
    explicit CornerFrustum(const BoundingFrustum& frustum) {
        frustum.GetCorners(corners);
        float3 middle;
        for (float3 c : corners)
            middle += c * 0.125f;
        const int faces[6][3] = {{0, 1, 2}, {4, 6, 5}, {0, 4, 5}, {3, 2, 6}, {1, 5, 6}, {0, 3, 7}};
        for (int i = 0; i < 6; ++i) {
            const float3 a = corners[faces[i][0]], b = corners[faces[i][1]],
                         c = corners[faces[i][2]];
            float3 n = cross(b - a, c - a);
            // Unit normals turn dot products into distances, which the margin in contains relies
            // on. The three corners must not lie on one line, or the length is 0.
            n = n * (1.0f / length(n));
            // The winding of the triples does not matter: a normal facing the middle of the
            // corners is flipped, so all six point outward.
            if (dot(n, middle - a) > 0.0f)
                n = -n;
            normals[i] = n;
            offsets[i] = dot(n, a);
        }
    }
    bool contains(float3 p) const {
        for (int i = 0; i < 6; ++i)
            if (dot(normals[i], p) > offsets[i] + 1e-4f)
                return false;
        return true;
    }

private:
    float3 corners[8];
    float3 normals[6];
    float offsets[6];
};

// Checks one direction only: a rejected volume must have no sampled point inside the frustum. A
// needless acceptance goes unreported, since samples can miss a small overlap.
TEST(BoundingFrustumTest, NeverRejectsAVolumeThatHasAPointInside) {
    const BoundingFrustum f = testFrustum();
    const CornerFrustum reference(f);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-6.0f, 16.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> size(0.1f, 4.0f);
    int rejected = 0, accepted = 0;
    for (int trial = 0; trial < 1500; ++trial) {
        // The shifts put centres in x from -6 to 16, y from -8 to 14 and z from -14 to 8, so they
        // fall both in and around the frustum.
        const float3 centre{coordinate(random), coordinate(random) - 2.0f,
                            coordinate(random) - 8.0f};
        float4 q{unit(random), unit(random), unit(random), unit(random)};
        const float qLength = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        q = {q.x / qLength, q.y / qLength, q.z / qLength, q.w / qLength};
        const BoundingOrientedBox box{centre, {size(random), size(random), size(random)}, q};
        const BoundingSphere sphere{centre, size(random)};
        const bool boxHit = f.Intersects(box);
        const bool sphereHit = f.Intersects(sphere);
        (boxHit ? accepted : rejected) += 1;
        for (int sample = 0; sample < 400; ++sample) {
            // One draw from the cube serves both shapes. For the box it is scaled by the
            // half-sizes before being rotated; for the sphere, draws outside the unit ball are
            // skipped.
            const float3 local{unit(random), unit(random), unit(random)};
            const float3 inBox = box.centre + quaternionRotate(scaled(local, box.extents), q);
            if (!boxHit) {
                ASSERT_FALSE(reference.contains(inBox)) << "box rejected at trial " << trial;
            }
            if (!sphereHit && lengthSquared(local) <= 1.0f) {
                ASSERT_FALSE(reference.contains(centre + local * sphere.radius))
                    << "sphere rejected at trial " << trial;
            }
        }
    }
    // An intersection test that accepted everything would pass the loop above, so the box results
    // must show both outcomes often.
    EXPECT_GT(rejected, 200);
    EXPECT_GT(accepted, 200);
}

} // namespace
} // namespace Vantor
