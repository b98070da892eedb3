#pragma once

#include <cmath>

// Plain vector types of the platform math layer. They are aggregates so that records built from
// them keep the exact layout the engine's constant buffers and component records rely on.
namespace Vantor {

struct float2 {
    float x = 0.0f, y = 0.0f;
};

struct float3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct float4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

// A 4 x 4 matrix of the platform math layer: row-vector convention, p' = p * M, translation in
// the fourth row. Identity by default.
struct float4x4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

inline float3 operator+(float3 a, float3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline float3 operator-(float3 a, float3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline float3 operator-(float3 a) {
    return {-a.x, -a.y, -a.z};
}
inline float3 operator*(float3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline float3 operator*(float s, float3 a) {
    return a * s;
}
inline float3& operator+=(float3& a, float3 b) {
    return a = a + b;
}
inline float3& operator-=(float3& a, float3 b) {
    return a = a - b;
}
inline float3& operator*=(float3& a, float s) {
    return a = a * s;
}

inline float dot(float3 a, float3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float3 cross(float3 a, float3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float lengthSquared(float3 a) {
    return dot(a, a);
}
inline float length(float3 a) {
    return std::sqrt(dot(a, a));
}
// Component-wise product.
inline float3 scaled(float3 a, float3 b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

} // namespace Vantor
