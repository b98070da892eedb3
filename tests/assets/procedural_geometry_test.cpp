/*
 * Checks the generated box, sphere and quad as plain vertex and index arrays, without a device.
 * Each shape is compared with known counts, corners and index triples and then passed to
 * expectConventions, which tests winding, tangents and handedness triangle by triangle. The last
 * test confirms that the conversions to smaller vertex types keep the order of vertices and the
 * indices.
 */
#include "assets/procedural_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Vantor {
namespace {

float3 sub(float3 a, float3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
// Swapping the arguments flips the sign, so the order used by the callers is part of the winding
// rule.
float3 crossProduct(float3 a, float3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dotProduct(float3 a, float3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Drops w, which for a tangent is the handedness and must not enter a dot product.
float3 xyz(float4 v) {
    return {v.x, v.y, v.z};
}

// Checks every triangle against the conventions: it winds with cross(b - a, c - a) along the
// vertices' normals (clockwise seen from outside), its tangents run along increasing u, and
// handedness * cross(normal, tangent) runs along increasing v. The sphere's poles (its first
// and last vertex) carry a fixed tangent and one texture coordinate for the whole fan, so their
// triangles are checked for winding only.
void expectConventions(const ShapeGeometry& g, bool poles = false) {
    // Ends only this helper on failure; the calling test goes on.
    ASSERT_EQ(g.indices.size() % 3, 0u);
    for (size_t t = 0; t < g.indices.size(); t += 3) {
        SCOPED_TRACE(t / 3);
        const auto& a = g.vertices.at(g.indices[t]);
        const auto& b = g.vertices.at(g.indices[t + 1]);
        const auto& c = g.vertices.at(g.indices[t + 2]);
        const float3 e1 = sub(b.position, a.position), e2 = sub(c.position, a.position);
        // For the quad's first triangle e1 = (0, 2, 0) and e2 = (2, 2, 0), so the cross product is
        // (0, 0, -4). With the normal (0, 0, -1) that gives 4. Only the sign counts, so nothing is
        // normalised.
        const float3 face = crossProduct(e1, e2);
        for (const auto* v : {&a, &b, &c})
            EXPECT_GT(dotProduct(face, v->normal), 0.0f);

        const float du1 = b.texCoord.x - a.texCoord.x, dv1 = b.texCoord.y - a.texCoord.y;
        const float du2 = c.texCoord.x - a.texCoord.x, dv2 = c.texCoord.y - a.texCoord.y;
        // Solves the two edges for the directions in which u and v grow. In the quad's first
        // triangle the edges have (du, dv) of (0, -1) and (1, -1), so det = 1, alongU = (2, 0, 0)
        // and alongV = (0, -2, 0): v grows downwards.
        const float det = du1 * dv2 - du2 * dv1;
        const auto isPole = [&](size_t i) {
            return poles && (g.indices[i] == 0 || g.indices[i] + 1u == g.vertices.size());
        };
        // Placed after the winding loop, so triangles at a pole still get that check.
        if (isPole(t) || isPole(t + 1) || isPole(t + 2))
            continue;
        const float3 alongU{(e1.x * dv2 - e2.x * dv1) / det, (e1.y * dv2 - e2.y * dv1) / det,
                            (e1.z * dv2 - e2.z * dv1) / det};
        const float3 alongV{(e2.x * du1 - e1.x * du2) / det, (e2.y * du1 - e1.y * du2) / det,
                            (e2.z * du1 - e1.z * du2) / det};
        // The frame is taken from corner a alone, whereas winding was tested against the normals
        // of the three corners.
        const float3 bitangent = crossProduct(a.normal, xyz(a.tangent));
        EXPECT_GT(dotProduct(alongU, xyz(a.tangent)), 0.0f);
        EXPECT_GT(a.tangent.w * dotProduct(alongV, bitangent), 0.0f);
    }
}

TEST(ProceduralGeometry, BoxFacesFollowTheTable) {
    const ShapeGeometry box = boxGeometry(2, 4, 6);
    ASSERT_EQ(box.vertices.size(), 24u);
    ASSERT_EQ(box.indices.size(), 36u);
    for (const auto& v : box.vertices) {
        // The sizes are full extents around the origin, so 2, 4 and 6 give half extents of 1, 2
        // and 3.
        EXPECT_FLOAT_EQ(std::abs(v.position.x), 1.0f);
        EXPECT_FLOAT_EQ(std::abs(v.position.y), 2.0f);
        EXPECT_FLOAT_EQ(std::abs(v.position.z), 3.0f);
    }
    const auto& first = box.vertices[0];
    EXPECT_FLOAT_EQ(first.position.x, -1.0f);
    EXPECT_FLOAT_EQ(first.position.y, -2.0f);
    EXPECT_FLOAT_EQ(first.position.z, -3.0f);
    EXPECT_FLOAT_EQ(first.texCoord.x, 0.0f);
    EXPECT_FLOAT_EQ(first.texCoord.y, 1.0f);

    // Both tables follow the order in which the faces are generated: -z, +z, +y, -y, -x, +x.
    // Reordering the faces means reordering both.
    const float3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}};
    const float4 tangents[6] = {{1, 0, 0, 1},  {-1, 0, 0, 1}, {1, 0, 0, 1},
                                {-1, 0, 0, 1}, {0, 0, -1, 1}, {0, 0, 1, 1}};
    for (uint16_t f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        for (int k = 0; k < 4; ++k) {
            const auto& v = box.vertices[4 * f + k];
            // For unit vectors a dot product of 1 means the same direction. The next check makes
            // sure the face lies on the side its normal points to.
            EXPECT_EQ(dotProduct(v.normal, normals[f]), 1.0f);
            EXPECT_EQ(dotProduct(v.position, normals[f]) > 0.0f, true);
            EXPECT_EQ(dotProduct(xyz(v.tangent), xyz(tangents[f])), 1.0f);
            EXPECT_EQ(v.tangent.w, 1.0f);
        }
        const uint16_t base = static_cast<uint16_t>(4 * f);
        // Each face has four vertices of its own and is split along the diagonal from its first to
        // its third. Face 2 starts at vertex 8 and gives 8, 9, 10 and 8, 10, 11.
        const std::vector<uint16_t> expected{base, uint16_t(base + 1), uint16_t(base + 2),
                                             base, uint16_t(base + 2), uint16_t(base + 3)};
        EXPECT_EQ(
            std::vector<uint16_t>(box.indices.begin() + 6 * f, box.indices.begin() + 6 * f + 6),
            expected);
    }
    expectConventions(box);
}

TEST(ProceduralGeometry, SphereRingsPolesAndIndices) {
    const ShapeGeometry sphere = sphereGeometry();
    // Two poles and 29 rings of 31 vertices: 2 + 899 = 901.
    ASSERT_EQ(sphere.vertices.size(), 901u);
    ASSERT_EQ(sphere.indices.size(), 5220u);

    // The first ring lies one thirtieth of a half turn, 6 degrees, below the pole: sin 6° =
    // 0.104528 and cos 6° = 0.994522.
    const auto& v1 = sphere.vertices[1];
    EXPECT_NEAR(v1.position.x, 0.104528f, 1e-6f);
    EXPECT_NEAR(v1.position.y, 0.994522f, 1e-6f);
    EXPECT_NEAR(v1.position.z, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(v1.texCoord.x, 0.0f);
    EXPECT_NEAR(v1.texCoord.y, 1.0f / 30.0f, 1e-6f);
    // It repeats the position of vertex 1 with u = 1 instead of 0, so the texture does not run
    // backwards across the last segment.
    const auto& v31 = sphere.vertices[31]; // the ring's closing vertex
    EXPECT_NEAR(v31.position.x, v1.position.x, 1e-6f);
    EXPECT_NEAR(v31.position.z, v1.position.z, 1e-6f);
    EXPECT_NEAR(v31.texCoord.x, 1.0f, 1e-6f);

    EXPECT_EQ(sphere.vertices[0].position.y, 1.0f);
    EXPECT_EQ(sphere.vertices[900].position.y, -1.0f);
    EXPECT_EQ(sphere.vertices[900].texCoord.y, 1.0f);

    const auto triple = [&](size_t t) {
        return std::vector<uint16_t>(sphere.indices.begin() + 3 * t,
                                     sphere.indices.begin() + 3 * t + 3);
    };
    EXPECT_EQ(triple(0), (std::vector<uint16_t>{0, 2, 1}));
    // The top fan takes triangles 0 to 29, so number 30 is the first between two rings. Ring one
    // starts at vertex 1 and ring two 31 further on, at 32.
    EXPECT_EQ(triple(30), (std::vector<uint16_t>{1, 2, 32}));
    EXPECT_EQ(triple(1739), (std::vector<uint16_t>{900, 898, 899}));

    for (const auto& v : sphere.vertices) {
        const float length = std::sqrt(dotProduct(v.position, v.position));
        EXPECT_NEAR(length, 1.0f, 1e-5f);
        // On a unit sphere around the origin the normal equals the position.
        EXPECT_NEAR(dotProduct(v.normal, v.position), 1.0f, 1e-5f);
        EXPECT_NEAR(dotProduct(v.normal, xyz(v.tangent)), 0.0f, 1e-5f);
    }
    expectConventions(sphere, true);
}

TEST(ProceduralGeometry, QuadCoversClipSpaceFacingMinusZ) {
    const ShapeGeometry quad = quadGeometry();
    ASSERT_EQ(quad.vertices.size(), 4u);
    EXPECT_EQ(quad.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    // Each row holds x, y, u and v. The values are exactly representable, so the checks compare
    // without a tolerance.
    const float corners[4][4] = {{-1, -1, 0, 1}, {-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}};
    for (int k = 0; k < 4; ++k) {
        const auto& v = quad.vertices[k];
        EXPECT_EQ(v.position.x, corners[k][0]);
        EXPECT_EQ(v.position.y, corners[k][1]);
        EXPECT_EQ(v.position.z, 0.0f);
        EXPECT_EQ(v.texCoord.x, corners[k][2]);
        EXPECT_EQ(v.texCoord.y, corners[k][3]);
    }
    expectConventions(quad);
}

TEST(ProceduralGeometry, ConversionsKeepVerticesInOrderAndIndicesUnchanged) {
    const ShapeGeometry sphere = sphereGeometry();
    const GeometryData<Pos1_Vertex> positions = toPositionOnly(sphere);
    const GeometryData<Pos1Tex1_Vertex> textured = toPositionTexCoord(sphere);
    ASSERT_EQ(positions.vertices.size(), sphere.vertices.size());
    ASSERT_EQ(textured.vertices.size(), sphere.vertices.size());
    EXPECT_EQ(positions.indices, sphere.indices);
    EXPECT_EQ(textured.indices, sphere.indices);
    // A sample is enough here. The step of 97 shares no factor with the ring length of 31, so the
    // samples fall on different places along the rings.
    for (size_t i = 0; i < sphere.vertices.size(); i += 97) {
        EXPECT_EQ(positions.vertices[i].position.x, sphere.vertices[i].position.x);
        EXPECT_EQ(textured.vertices[i].position.z, sphere.vertices[i].position.z);
        EXPECT_EQ(textured.vertices[i].texCoord.y, sphere.vertices[i].texCoord.y);
    }
}

} // namespace
} // namespace Vantor
