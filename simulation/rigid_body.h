#pragma once

#include "platform/math/types.h"
#include "simulation/matrix.h"

namespace Vantor {

// A rigid body integrated with explicit Euler steps, damping and a sleep test.
class RigidBody {
public:
    static constexpr float sleepThreshold = 0.3f;

    RigidBody(float3 position = {}, float3 velocity = {});

    void setMass(float mass);
    void setInertiaTensor(const Matrix3x3& inertia);
    void setOrientation(Quaternion q);
    void setAwake(bool awake);
    void calculateDerivedData();
    void integrate(float dt);

    // The pose; its three rows are copied into the entity's world transform.
    Matrix3x4 transform;
    float3 position;
    Quaternion orientation;
    float3 velocity;
    float3 angularVelocity;
    float3 acceleration;
    float3 lastFrameAcceleration;
    float3 forceAccumulator;
    float3 torqueAccumulator;
    float linearDamping = 0.99999f;
    float angularDamping = 0.99999f;
    float inverseMass = 0.0f;
    Matrix3x3 inverseInertiaTensor;
    Matrix3x3 inverseInertiaTensorWorld;
    float motion = 0.0f;
    bool isAwake = false;
    bool canSleep = true;
};

} // namespace Vantor
