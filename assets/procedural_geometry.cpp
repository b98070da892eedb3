/*
 * Computes the vertex and index arrays of the box, sphere and quad on the CPU, without a graphics
 * device. Each shape is made in the full format with normal, texture coordinate and tangent, and
 * the two converters at the end copy it into smaller formats. Since a converter keeps the vertex
 * order, the indices carry over unchanged.
 */
#include "assets/procedural_geometry.h"

#include <cmath>

namespace Vantor {

namespace {

// A zero vector comes back as zero instead of being divided by its length.
float3 normalize3(float3 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? float3{v.x / length, v.y / length, v.z / length} : float3{};
}

Pos1Norm1Tex1Tan1_Vertex vertex(float3 position, float3 normal, float u, float v, float4 tangent) {
    return {position, normal, {u, v}, tangent};
}

} // namespace

// The faces share no vertices, because a corner needs a different normal, tangent and texture
// coordinate on each of the three faces that meet there.
ShapeGeometry boxGeometry(float width, float height, float depth) {
    const float a = 0.5f * width, b = 0.5f * height, c = 0.5f * depth;
    // corners[k] goes with uv[k]. The corners run clockwise seen from outside, and the tangent
    // points the way u grows; a changed row has to keep both.
    struct Face {
        float3 normal;
        float4 tangent;
        float3 corners[4];
        float uv[4][2];
    };
    const Face faces[6] = {
        {{0, 0, -1},
         {1, 0, 0, 1},
         {{-a, -b, -c}, {-a, b, -c}, {a, b, -c}, {a, -b, -c}},
         {{0, 1}, {0, 0}, {1, 0}, {1, 1}}},
        {{0, 0, 1},
         {-1, 0, 0, 1},
         {{-a, -b, c}, {a, -b, c}, {a, b, c}, {-a, b, c}},
         {{1, 1}, {0, 1}, {0, 0}, {1, 0}}},
        {{0, 1, 0},
         {1, 0, 0, 1},
         {{-a, b, -c}, {-a, b, c}, {a, b, c}, {a, b, -c}},
         {{0, 1}, {0, 0}, {1, 0}, {1, 1}}},
        {{0, -1, 0},
         {-1, 0, 0, 1},
         {{-a, -b, -c}, {a, -b, -c}, {a, -b, c}, {-a, -b, c}},
         {{1, 1}, {0, 1}, {0, 0}, {1, 0}}},
        {{-1, 0, 0},
         {0, 0, -1, 1},
         {{-a, -b, c}, {-a, b, c}, {-a, b, -c}, {-a, -b, -c}},
         {{0, 1}, {0, 0}, {1, 0}, {1, 1}}},
        {{1, 0, 0},
         {0, 0, 1, 1},
         {{a, -b, -c}, {a, b, -c}, {a, b, c}, {a, -b, c}},
         {{0, 1}, {0, 0}, {1, 0}, {1, 1}}},
    };
    ShapeGeometry box;
    for (uint16_t f = 0; f < 6; ++f) {
        const Face& face = faces[f];
        for (int k = 0; k < 4; ++k)
            box.vertices.push_back(
                vertex(face.corners[k], face.normal, face.uv[k][0], face.uv[k][1], face.tangent));
        // Each face is cut along the diagonal from corner 0 to corner 2. Face 2 starts at vertex 8
        // and gives 8, 9, 10 and 8, 10, 11.
        const uint16_t first = static_cast<uint16_t>(4 * f);
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            box.indices.push_back(static_cast<uint16_t>(first + i));
    }
    return box;
}

ShapeGeometry sphereGeometry() {
    // The extra vertex per ring repeats the first position with u = 1, so the last slice does not
    // run its texture back to u = 0.
    constexpr int stacks = 30, slices = 30, ringSize = slices + 1;
    ShapeGeometry sphere;
    sphere.vertices.reserve(2 + (stacks - 1) * ringSize);
    sphere.vertices.push_back(vertex({0, 1, 0}, {0, 1, 0}, 0, 0, {1, 0, 0, 1}));
    for (int i = 1; i < stacks; ++i) {
        // phi is the angle down from +y: ring 15 lies at about 1.5708, where the cosine is 0,
        // which is the equator. The loop leaves out both poles, so sin(phi) stays above zero.
        const float phi = static_cast<float>(i) * 0.10471976f;
        for (int j = 0; j <= slices; ++j) {
            const float theta = static_cast<float>(j) * 0.20943952f;
            const float3 p{std::sin(phi) * std::cos(theta), std::cos(phi),
                           std::sin(phi) * std::sin(theta)};
            // The direction in which the position moves as theta grows, and so the direction of
            // growing u.
            const float3 t =
                normalize3({-std::sin(phi) * std::sin(theta), 0, std::sin(phi) * std::cos(theta)});
            sphere.vertices.push_back(vertex(p, normalize3(p), theta * 0.15915494f,
                                             phi * 0.31830987f, {t.x, t.y, t.z, 1}));
        }
    }
    // Must be pushed last, because the south fan below finds the pole and the last ring by
    // counting back from the end.
    sphere.vertices.push_back(vertex({0, -1, 0}, {0, -1, 0}, 0, 1, {1, 0, 0, 1}));

    const auto add = [&](int a, int b, int c) {
        for (int index : {a, b, c})
            sphere.indices.push_back(static_cast<uint16_t>(index));
    };
    // The first ring holds vertices 1 to 31, so the last triangle is 0, 31, 30 and needs no
    // wrap-around.
    for (int j = 1; j <= slices; ++j)
        add(0, j + 1, j);
    for (int r = 0; r < stacks - 2; ++r) {
        // First vertex of ring r. For r = 0 and j = 0 the two triangles are 1, 2, 32 and 32, 2,
        // 33, joining ring 0 to ring 1; 28 such bands lie between the 29 rings.
        const int s = 1 + ringSize * r;
        for (int j = 0; j < slices; ++j) {
            add(s + j, s + j + 1, s + ringSize + j);
            add(s + ringSize + j, s + j + 1, s + ringSize + j + 1);
        }
    }
    // With 901 vertices the pole is 900 and the last ring starts at 869. The ring vertices are
    // taken in the opposite order to the north fan, which keeps the triangles facing outward.
    const int south = static_cast<int>(sphere.vertices.size()) - 1;
    const int lastRing = south - ringSize;
    for (int j = 0; j < slices; ++j)
        add(south, lastRing + j, lastRing + j + 1);
    return sphere;
}

// Texture coordinate (0, 0) is at the corner (-1, 1), the upper left when y points up.
ShapeGeometry quadGeometry() {
    const float3 normal{0, 0, -1};
    const float4 tangent{1, 0, 0, 1};
    return {{vertex({-1, -1, 0}, normal, 0, 1, tangent), vertex({-1, 1, 0}, normal, 0, 0, tangent),
             vertex({1, 1, 0}, normal, 1, 0, tangent), vertex({1, -1, 0}, normal, 1, 1, tangent)},
            {0, 1, 2, 0, 2, 3}};
}

GeometryData<Pos1_Vertex> toPositionOnly(const ShapeGeometry& source) {
    GeometryData<Pos1_Vertex> out;
    out.vertices.reserve(source.vertices.size());
    for (const Pos1Norm1Tex1Tan1_Vertex& v : source.vertices)
        out.vertices.push_back({v.position});
    out.indices = source.indices;
    return out;
}

GeometryData<Pos1Tex1_Vertex> toPositionTexCoord(const ShapeGeometry& source) {
    GeometryData<Pos1Tex1_Vertex> out;
    out.vertices.reserve(source.vertices.size());
    for (const Pos1Norm1Tex1Tan1_Vertex& v : source.vertices)
        out.vertices.push_back({v.position, v.texCoord});
    out.indices = source.indices;
    return out;
}

} // namespace Vantor
