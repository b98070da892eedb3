#pragma once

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

} // namespace Vantor
