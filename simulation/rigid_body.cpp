/*
 * Advances a rigid body through time and puts it to sleep once it has been nearly still for a
 * while. Position and orientation are the state; the transform and the world inertia are derived
 * from them and must be refreshed by calculateDerivedData after either changes.
 */
#include "simulation/rigid_body.h"

#include "simulation/math_functions.h"

#include <cmath>

namespace Vantor {

RigidBody::RigidBody(float3 position, float3 velocity) : position(position), velocity(velocity) {
    quaternionNormalize(orientation);
    calculateDerivedData();
}

void RigidBody::setMass(float mass) {
    inverseMass = mass == 0.0f ? 0.0f : 1.0f / mass;
}

void RigidBody::setInertiaTensor(const Matrix3x3& inertia) {
    inverseInertiaTensor = inverse3x3(inertia);
    quaternionNormalize(orientation);
    calculateDerivedData();
}

void RigidBody::setOrientation(Quaternion q) {
    quaternionNormalize(q);
    orientation = q;
}

void RigidBody::setAwake(bool awake) {
    isAwake = awake;
    if (awake) {
        // Starting above the sleep threshold gives a woken body time to pick up speed before the
        // sleep test can stop it.
        motion = wakeMotion;
    } else {
        velocity = {};
        angularVelocity = {};
    }
}

void RigidBody::calculateDerivedData() {
    const Matrix4x4 r4 = rotationFromQuaternion(orientation);
    Matrix3x3 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = transform.m[i][j] = r4.m[i][j];
    }
    transform.m[0][3] = position.x;
    transform.m[1][3] = position.y;
    transform.m[2][3] = position.z;
    // R * I^-1 * R^T turns the body-space tensor into world axes; the transpose serves as the
    // inverse because the orientation is kept normalised.
    inverseInertiaTensorWorld = r * inverseInertiaTensor * transpose(r);
}

void RigidBody::integrate(float dt) {
    if (inverseMass == 0.0f || !isAwake || dt == 0.0f)
        return;
    lastFrameAcceleration = acceleration + forceAccumulator * inverseMass;
    velocity += lastFrameAcceleration * dt;
    velocity *= std::pow(linearDamping, dt);
    // Uses the velocity just updated, not the one from the start of the step.
    position += velocity * dt;
    angularVelocity += (inverseInertiaTensorWorld * torqueAccumulator) * dt;
    angularVelocity *= std::pow(angularDamping, dt);
    quaternionIntegrate(orientation, angularVelocity, dt);
    quaternionNormalize(orientation);
    calculateDerivedData();
    forceAccumulator *= 0.0f;
    torqueAccumulator *= 0.0f;

    if (!canSleep)
        return;
    // Halves the weight of past motion per second whatever the step length: a woken body that
    // stays still falls from 0.6 to the 0.3 threshold in one second.
    const float bias = std::pow(0.5f, dt);
    const float current = lengthSquared(velocity) + lengthSquared(angularVelocity);
    motion = bias * motion + (1.0f - bias) * current;
    if (motion < sleepThreshold) {
        isAwake = false;
        velocity = {};
        angularVelocity = {};
    } else if (motion > motionCap) {
        motion = motionCap;
    }
}

} // namespace Vantor
