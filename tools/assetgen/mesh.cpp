/*
 * Builds textured boxes, derives per-vertex tangents for indexed meshes, and formats floats as
 * text. appendBox adds to whatever the mesh already holds and fills in normals, texture
 * coordinates and tangents itself. computeTangents replaces the tangents of the whole mesh, so it
 * must run after positions, normals, texture coordinates and indices are complete.
 */
#include "mesh.h"

#include <cstddef>
#include <cstdio>

namespace AssetGen {

namespace {

struct Face {
    Vec3 normal, right, up; // cross(up, right) == normal
};

const Face boxFaces[6] = {
    {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}},
    {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
};

float extentAlong(Vec3 axis, Vec3 size) {
    return std::abs(axis.x) * size.x + std::abs(axis.y) * size.y + std::abs(axis.z) * size.z;
}

} // namespace

void appendBox(Mesh& mesh, Vec3 centre, Vec3 size, float uvScale) {
    // Going bottom left, top left, top right makes cross(b - a, c - a) point along the face
    // normal, so both triangles face outward.
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    for (const Face& face : boxFaces) {
        const uint32_t first = static_cast<uint32_t>(mesh.vertices.size());
        const Vec3 faceCentre = centre + face.normal * (0.5f * extentAlong(face.normal, size));
        const float halfRight = 0.5f * extentAlong(face.right, size);
        const float halfUp = 0.5f * extentAlong(face.up, size);
        for (const auto& corner : corners) {
            Vertex vertex;
            vertex.position =
                faceCentre + face.right * (corner[0] * halfRight) + face.up * (corner[1] * halfUp);
            vertex.normal = face.normal;
            // Texture coordinates come from the position, so the pattern repeats every uvScale
            // units whatever the box's size. A box 4 wide centred at 0 with uvScale 2 has u from
            // -1 to 1, two repeats. uvScale must not be 0.
            vertex.u = dot(vertex.position, face.right) / uvScale;
            vertex.v = -dot(vertex.position, face.up) / uvScale;
            vertex.tangent = face.right;
            mesh.vertices.push_back(vertex);
        }
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            mesh.indices.push_back(first + i);
    }
}

void computeTangents(Mesh& mesh) {
    std::vector<Vec3> tangents(mesh.vertices.size()), bitangents(mesh.vertices.size());
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const uint32_t i[3] = {mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]};
        const Vertex& a = mesh.vertices[i[0]];
        const Vertex& b = mesh.vertices[i[1]];
        const Vertex& c = mesh.vertices[i[2]];
        const Vec3 e1 = b.position - a.position, e2 = c.position - a.position;
        const float du1 = b.u - a.u, dv1 = b.v - a.v, du2 = c.u - a.u, dv2 = c.v - a.v;
        const float det = du1 * dv2 - du2 * dv1;
        // A triangle with no area in texture space has no direction for u or v, and dividing by
        // det would blow up.
        if (std::abs(det) < 1e-12f)
            continue;
        const float r = 1.0f / det;
        const Vec3 alongU = (e1 * dv2 - e2 * dv1) * r;
        const Vec3 alongV = (e2 * du1 - e1 * du2) * r;
        for (uint32_t k : i) {
            tangents[k] = tangents[k] + alongU;
            bitangents[k] = bitangents[k] + alongV;
        }
    }
    for (size_t k = 0; k < mesh.vertices.size(); ++k) {
        Vertex& vertex = mesh.vertices[k];
        const Vec3 n = vertex.normal;
        // Removing the part along n keeps the averaged tangent perpendicular to the normal.
        Vec3 t = normalize(tangents[k] - n * dot(n, tangents[k]));
        if (length(t) == 0.0f) // no usable mapping here: any direction across the normal
            t = normalize(std::abs(n.x) < 0.9f ? cross(n, {1, 0, 0}) : cross(n, {0, 1, 0}));
        vertex.tangent = t;
        // Records whether the mapping is mirrored, so that cross(n, t) * handedness points along
        // growing v.
        vertex.handedness = dot(cross(n, t), bitangents[k]) < 0.0f ? -1.0f : 1.0f;
    }
}

// Keeps six significant digits: 0.123456789 becomes 0.123457, and large values switch to an
// exponent.
std::string number(float value) {
    char text[32];
    // Rounding noise around zero (and negative zero) is written as a plain 0.
    const double shown = std::abs(value) < 1e-6f ? 0.0 : static_cast<double>(value);
    std::snprintf(text, sizeof text, "%.6g", shown);
    return text;
}

} // namespace AssetGen
