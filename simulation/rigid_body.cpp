#include "simulation/rigid_body.h"

#include <cmath>

namespace Vantor {
namespace {

float lengthSquared(float3 v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

Quaternion normalized(Quaternion q) {
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length == 0.0f)
        return {};
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

Matrix3x3 rotation(const Quaternion& q) {
    Matrix3x3 r;
    r.m[0][0] = 1 - 2 * (q.y * q.y + q.z * q.z);
    r.m[0][1] = 2 * (q.x * q.y - q.z * q.w);
    r.m[0][2] = 2 * (q.x * q.z + q.y * q.w);
    r.m[1][0] = 2 * (q.x * q.y + q.z * q.w);
    r.m[1][1] = 1 - 2 * (q.x * q.x + q.z * q.z);
    r.m[1][2] = 2 * (q.y * q.z - q.x * q.w);
    r.m[2][0] = 2 * (q.x * q.z - q.y * q.w);
    r.m[2][1] = 2 * (q.y * q.z + q.x * q.w);
    r.m[2][2] = 1 - 2 * (q.x * q.x + q.y * q.y);
    return r;
}

Matrix3x3 multiply(const Matrix3x3& a, const Matrix3x3& b) {
    Matrix3x3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

Matrix3x3 transposed(const Matrix3x3& a) {
    Matrix3x3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[j][i];
    return r;
}

float3 multiply(const Matrix3x3& a, float3 v) {
    return {a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z,
            a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
            a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z};
}

Matrix3x3 inverse(const Matrix3x3& a) {
    const auto& m = a.m;
    const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                      m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                      m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (det == 0.0f)
        return a;
    const float s = 1.0f / det;
    Matrix3x3 r;
    r.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * s;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * s;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * s;
    r.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * s;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * s;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * s;
    r.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * s;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * s;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * s;
    return r;
}

Quaternion integrated(Quaternion q, float3 w, float dt) {
    // q += 0.5 * (0, w) * q * dt
    const Quaternion spin{w.x * dt, w.y * dt, w.z * dt, 0.0f};
    const Quaternion p{spin.w * q.x + spin.x * q.w + spin.y * q.z - spin.z * q.y,
                       spin.w * q.y + spin.y * q.w + spin.z * q.x - spin.x * q.z,
                       spin.w * q.z + spin.z * q.w + spin.x * q.y - spin.y * q.x,
                       spin.w * q.w - spin.x * q.x - spin.y * q.y - spin.z * q.z};
    return {q.x + 0.5f * p.x, q.y + 0.5f * p.y, q.z + 0.5f * p.z, q.w + 0.5f * p.w};
}

} // namespace

RigidBody::RigidBody(float3 position, float3 velocity) : position(position), velocity(velocity) {
    orientation = normalized(orientation);
    calculateDerivedData();
}

void RigidBody::setMass(float mass) {
    inverseMass = mass == 0.0f ? 0.0f : 1.0f / mass;
}

void RigidBody::setInertiaTensor(const Matrix3x3& inertia) {
    inverseInertiaTensor = inverse(inertia);
    orientation = normalized(orientation);
    calculateDerivedData();
}

void RigidBody::setOrientation(Quaternion q) {
    orientation = normalized(q);
}

void RigidBody::setAwake(bool awake) {
    isAwake = awake;
    if (awake) {
        motion = 2.0f * sleepThreshold;
    } else {
        velocity = {};
        angularVelocity = {};
    }
}

void RigidBody::calculateDerivedData() {
    const Matrix3x3 r = rotation(orientation);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            transform.m[i][j] = r.m[i][j];
    }
    transform.m[0][3] = position.x;
    transform.m[1][3] = position.y;
    transform.m[2][3] = position.z;
    inverseInertiaTensorWorld = multiply(multiply(r, inverseInertiaTensor), transposed(r));
}

void RigidBody::integrate(float dt) {
    if (inverseMass == 0.0f || !isAwake || dt == 0.0f)
        return;
    lastFrameAcceleration = {acceleration.x + inverseMass * forceAccumulator.x,
                             acceleration.y + inverseMass * forceAccumulator.y,
                             acceleration.z + inverseMass * forceAccumulator.z};
    const float linearKeep = std::pow(linearDamping, dt);
    velocity = {(velocity.x + lastFrameAcceleration.x * dt) * linearKeep,
                (velocity.y + lastFrameAcceleration.y * dt) * linearKeep,
                (velocity.z + lastFrameAcceleration.z * dt) * linearKeep};
    position = {position.x + velocity.x * dt, position.y + velocity.y * dt,
                position.z + velocity.z * dt};
    const float3 angularAcceleration = multiply(inverseInertiaTensorWorld, torqueAccumulator);
    const float angularKeep = std::pow(angularDamping, dt);
    angularVelocity = {(angularVelocity.x + angularAcceleration.x * dt) * angularKeep,
                       (angularVelocity.y + angularAcceleration.y * dt) * angularKeep,
                       (angularVelocity.z + angularAcceleration.z * dt) * angularKeep};
    orientation = normalized(integrated(orientation, angularVelocity, dt));
    calculateDerivedData();
    forceAccumulator = {};
    torqueAccumulator = {};

    if (canSleep) {
        const float bias = std::pow(0.5f, dt);
        const float current = lengthSquared(velocity) + lengthSquared(angularVelocity);
        motion = bias * motion + (1.0f - bias) * current;
        if (motion < sleepThreshold) {
            isAwake = false;
            velocity = {};
            angularVelocity = {};
        } else if (motion > 10.0f * sleepThreshold) {
            motion = 10.0f * sleepThreshold;
        }
    }
}

} // namespace Vantor
