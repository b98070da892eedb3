#pragma once

#include "assets/vertex_formats.h"

#include <cstdint>
#include <vector>

// The shapes the engine builds in code: a box of any size, the unit sphere and a quad, as vertex
// and 16-bit index arrays ready for a model's createFromGeometry. Triangles wind clockwise seen
// from outside (cross(b - a, c - a) points out of the shape), normals point outward and texture
// v grows downward.
namespace Vantor {

template <typename Vertex> struct GeometryData {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
};

using ShapeGeometry = GeometryData<Pos1Norm1Tex1Tan1_Vertex>;

// 24 vertices (four per face: front -z, back +z, top +y, bottom -y, left -x, right +x) and
// 36 indices, centred on the origin.
ShapeGeometry boxGeometry(float width, float height, float depth);

// Radius 1, 30 slices around +y and 30 stacks from +y to -y: the north pole, 29 rings of 31
// vertices (the first and last of a ring share a position), the south pole; 5220 indices.
ShapeGeometry sphereGeometry();

// The square x, y in [-1, 1] in the plane z = 0, facing -z.
ShapeGeometry quadGeometry();

// The source's positions (and texture coordinates), vertex by vertex, with its indices.
GeometryData<Pos1_Vertex> toPositionOnly(const ShapeGeometry& source);
GeometryData<Pos1Tex1_Vertex> toPositionTexCoord(const ShapeGeometry& source);

} // namespace Vantor
