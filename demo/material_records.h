#pragma once

#include "platform/math/types.h"

#include <array>

// Three rows of material constants: colour, specular with roughness in w, emissive.
using MaterialRecord = std::array<Vantor::float4, 3>;

// The records M0 ... M6 the demonstration scene's materials start from.
inline std::array<MaterialRecord, 7> demoMaterialRecords() {
    return {{
        {Vantor::float4{1, 1, 1, 1}, Vantor::float4{0.03f, 0.03f, 0.03f, 0.8f},
         Vantor::float4{0, 0, 0, 0}},
        {Vantor::float4{1, 1, 1, 1}, Vantor::float4{0.03f, 0.03f, 0.03f, 0.8f},
         Vantor::float4{0, 0, 0, 0}},
        {Vantor::float4{0, 0, 0, 1}, Vantor::float4{1, 1, 1, 0.1f}, Vantor::float4{0, 0, 0, 0}},
        {Vantor::float4{1, 1, 1, 1}, Vantor::float4{0.04f, 0.04f, 0.04f, 0.5f},
         Vantor::float4{0, 0, 0, 0}},
        {Vantor::float4{1, 1, 1, 0.75f}, Vantor::float4{0.03f, 0.03f, 0.03f, 0.9f},
         Vantor::float4{0, 0, 0, 0}},
        {Vantor::float4{1, 1, 1, 1}, Vantor::float4{0.04f, 0.04f, 0.04f, 0.8f},
         Vantor::float4{50, 50, 50, 1}},
        {Vantor::float4{1, 1, 1, 0.75f}, Vantor::float4{0.03f, 0.03f, 0.03f, 0.9f},
         Vantor::float4{0, 0, 0, 1}},
    }};
}

// Index of the floor's record; its second row's w is the floor roughness.
inline constexpr size_t floorRecord = 3;
