#include "renderer/renderer_constants.h"

#include "simulation/math_functions.h"

#include <cstring>

namespace Vantor {

static_assert(sizeof(LightComponent) - offsetof(LightComponent, colour) >= sizeof(LightRecord));

LightRecord lightRecord(const LightComponent& light) {
    LightRecord record;
    std::memcpy(static_cast<void*>(&record), &light.colour, sizeof(LightRecord));
    return record;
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

} // namespace Vantor
