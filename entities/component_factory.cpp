/*
 * Takes records from the factories' pools and fills them in for the caller. A pool hands records
 * out with whatever their last use left in them, so the create methods overwrite the fields that
 * matter before returning. When the pool is full they skip the filling and return null, which
 * callers must expect.
 */
#include "entities/component_factory.h"

#include <cmath>

namespace Vantor {

Matrix3x4 composeTransform(float3 position, float3 rotation, float3 scale) {
    const float ca = std::cos(rotation.x), sa = std::sin(rotation.x);
    const float cb = std::cos(rotation.y), sb = std::sin(rotation.y);
    const float cc = std::cos(rotation.z), sc = std::sin(rotation.z);
    // R = Rx(a) * Ry(b) * Rz(c)
    const float r[3][3] = {
        {cb * cc, -cb * sc, sb},
        {sa * sb * cc + ca * sc, -sa * sb * sc + ca * cc, -sa * cb},
        {-ca * sb * cc + sa * sc, ca * sb * sc + sa * cc, ca * cb},
    };
    // Scale factor j multiplies column j, which applies the scale along the object's own axes
    // before it turns. With a scale of (2, 1, 1) and a quarter turn about z, the point (1, 0, 0)
    // lands on (0, 2, 0) before translation.
    const float s[3] = {scale.x, scale.y, scale.z};
    const float t[3] = {position.x, position.y, position.z};
    Matrix3x4 world;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            world.m[i][j] = r[i][j] * s[j];
        world.m[i][3] = t[i];
    }
    return world;
}

namespace {

// Passes a null component through, so callers can hand over the result of allocate() directly. The
// previous matrix is reset as well, or a reused record would keep the one of its former owner.
TransformComponent* withWorld(TransformComponent* component, const Matrix3x4& world) {
    if (component) {
        component->world = world;
        component->previousWorldViewProjection = Matrix4x4::identity();
    }
    return component;
}

} // namespace

TransformComponent* TransformFactory::create() {
    return withWorld(allocate(), Matrix3x4{});
}

TransformComponent* TransformFactory::create(float3 position) {
    return withWorld(allocate(), Matrix3x4::translation(position.x, position.y, position.z));
}

TransformComponent* TransformFactory::create(float3 position, float3 rotation) {
    return create(position, rotation, {1, 1, 1});
}

TransformComponent* TransformFactory::create(float3 position, float3 rotation, float3 scale) {
    return withWorld(allocate(), composeTransform(position, rotation, scale));
}

TransformComponent* TransformFactory::create(const RigidBody& body) {
    // Copies the body's transform as it is now; later motion of the body has to be written to the
    // component separately.
    return withWorld(allocate(), body.transform);
}

RenderComponent* RenderFactory::create(IRenderable* renderable, uint32_t passMask) {
    RenderComponent* component = allocate();
    if (component) {
        component->renderable = renderable;
        component->passMask = passMask;
    }
    return component;
}

BoundingComponent* BoundingFactory::create(const BoundingComponent& bounds) {
    BoundingComponent* component = allocate();
    // The whole record is assigned, type bit included, so `bounds` must still carry its default
    // typeBit.
    if (component)
        *component = bounds;
    return component;
}

PhysicsComponent* PhysicsFactory::create(float3 position) {
    PhysicsComponent* component = allocate();
    if (component)
        component->body = RigidBody(position, {});
    return component;
}

LightComponent* LightFactory::create(const LightComponent& light, float shadowParam0,
                                     float shadowParam1) {
    LightComponent* component = allocate();
    if (component) {
        *component = light;
        // Set after the copy, which would otherwise overwrite them with the light's own
        // shadowParams.
        component->shadowParams = {shadowParam0, shadowParam1};
    }
    return component;
}

LightComponent* LightFactory::create(const LightComponent& light) {
    // The new component's shadowParams are zero, whatever `light` holds in its own.
    return create(light, 0, 0);
}

} // namespace Vantor
