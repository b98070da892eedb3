/*
 * Turns a LightComponent into the records the lighting shaders read. viewSpaceLight copies the
 * fields and moves what the light's type needs into view space; listedLight takes that result and
 * works out the terms that are the same for every pixel, so it expects a record already in view
 * space.
 */
#include "renderer/renderer_constants.h"

#include "simulation/math_functions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vantor {

static_assert(sizeof(LightComponent) - offsetof(LightComponent, colour) >= sizeof(LightRecord));

LightRecord lightRecord(const LightComponent& light) {
    LightRecord record;
    // One copy from colour onward, so LightComponent must hold these fields in LightRecord's order
    // and layout; the assertion above checks only that there is room.
    std::memcpy(static_cast<void*>(&record), &light.colour, sizeof(LightRecord));
    return record;
}

LightComponent transformLightToView(const LightComponent& light, const Matrix4x4& v) {
    LightComponent result = light;
    const float4 p =
        transformHomogeneous(v, {light.position.x, light.position.y, light.position.z, 1.0f});
    result.position = {p.x, p.y, p.z};
    const float3 d = light.direction;
    result.direction = {v.m[0][0] * d.x + v.m[0][1] * d.y + v.m[0][2] * d.z,
                        v.m[1][0] * d.x + v.m[1][1] * d.y + v.m[1][2] * d.z,
                        v.m[2][0] * d.x + v.m[2][1] * d.y + v.m[2][2] * d.z};
    return result;
}

LightRecord viewSpaceLight(const LightComponent& light, const Matrix4x4& view) {
    LightRecord record = lightRecord(light);
    const LightComponent inView = transformLightToView(light, view);
    if (light.lightType == LightType::Directional || light.lightType == LightType::Spot)
        record.direction = inView.direction;
    if (light.lightType == LightType::Point || light.lightType == LightType::Spot)
        record.position = inView.position;
    return record;
}

ListedLight listedLight(const LightRecord& light) {
    ListedLight listed;
    listed.colour = light.colour;
    // Range 10 gives 0.01 below; range 0 gives about 1e8 instead of a division by zero.
    const float range = std::max(light.range, 1e-4f);
    listed.inverseRangeSquared = 1.0f / (range * range);
    if (light.lightType == LightType::Directional) {
        listed.position = -light.direction;
        listed.positional = 0.0f;
        return listed;
    }
    listed.position = light.position;
    if (light.lightType != LightType::Spot)
        return listed;
    listed.spotDirection = normalize3(light.direction);
    listed.cosOuter = std::cos(light.outerAngle * 0.5f);
    // Full angles of 60 and 40 degrees (in radians here) give cosines 0.866 and 0.940, so a scale
    // of about 13.6. Equal angles would divide by zero; the floor makes that 10000.
    listed.coneScale = 1.0f / std::max(std::cos(light.innerAngle * 0.5f) - listed.cosOuter, 1e-4f);
    listed.falloff = std::max(light.falloff, 1e-4f);
    return listed;
}

} // namespace Vantor
