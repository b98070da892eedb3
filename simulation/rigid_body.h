#pragma once

#include "platform/math/types.h"
#include "simulation/matrix.h"

namespace Vantor {

// A rigid body integrated with explicit Euler steps, damping and a sleep test. Asleep from
// construction until something wakes it; bodies with inverseMass 0 are static.
class RigidBody {
public:
    static constexpr float sleepThreshold = 0.3f;
    static constexpr float motionCap = 10.0f * sleepThreshold;
    static constexpr float wakeMotion = 2.0f * sleepThreshold;

    RigidBody(float3 position = {}, float3 velocity = {});

    // 0 makes the body static.
    void setMass(float mass);
    void setInertiaTensor(const Matrix3x3& inertia);
    // A zero-length q becomes the identity.
    void setOrientation(Quaternion q);
    // Waking sets the motion to twice the sleep threshold; sleeping stops the body.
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
