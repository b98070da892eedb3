#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace AssetGen {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vec3 a) {
    return std::sqrt(dot(a, a));
}
inline Vec3 normalize(Vec3 a) {
    const float l = length(a);
    return l > 0.0f ? a * (1.0f / l) : Vec3{};
}

// One vertex of a generated mesh. Texture v grows downward (v = 0 at the top of the image);
// writers for formats with upward v convert. Unused bone slots have weight 0.
struct Vertex {
    Vec3 position;
    Vec3 normal;
    float u = 0, v = 0;
    Vec3 tangent;
    float handedness = 1;
    float weights[4] = {1, 0, 0, 0};
    uint32_t bones[4] = {0, 0, 0, 0};
};

// A triangle list whose triangles wind so that cross(b - a, c - a) points out of the surface.
struct Mesh {
    std::string name;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
};

// Appends an axis-aligned box: four vertices per face with flat normals, texture coordinates
// proportional to position (one texture repeat per uvScale units).
void appendBox(Mesh& mesh, Vec3 centre, Vec3 size, float uvScale);

// Fills every vertex's tangent and handedness from the texture-coordinate derivatives of its
// triangles, orthogonal to its normal. Handedness is +1 when cross(normal, tangent) runs along
// +v, so that bitangent = handedness * cross(normal, tangent).
void computeTangents(Mesh& mesh);

// Formats a number for the text formats: six significant digits; values within 1e-6 of zero
// become "0".
std::string number(float value);

} // namespace AssetGen
