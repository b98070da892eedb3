#pragma once

#include "platform/math/types.h"
#include "simulation/matrix.h"
#include "simulation/rigid_body.h"

#include <cstdint>

namespace Vantor {

// Two bodies touching at a point. Detection fills the first block of fields; the resolver
// derives the rest. The normal points from the second body toward the first; a static body is
// stored as none (null).
class Contact {
public:
    // Swaps the bodies when the first is none, builds the contact basis, the relative contact
    // positions, the closing velocity and the desired velocity change.
    void calculateInternals(float dt);
    void calculateContactBasis();
    float3 calculateLocalVelocity(int bodyIndex, float dt) const;
    // The closing velocity from the bodies' velocities now, and the desired velocity change.
    void calculateContactVelocity(float dt);
    void calculateDesiredDeltaVelocity(float dt);
    // Wakes the sleeping one of two bodies when the other is awake and moving in earnest: its
    // motion at least the level waking gives. A body settling into a pile (motion between the
    // sleep threshold and that level) leaves its sleeping neighbours asleep; otherwise
    // neighbours that fall asleep at different moments keep waking each other and a pile
    // never comes to rest.
    void matchAwakeState();
    void applyPositionChange(float3 linearChange[2], float3 angularChange[2], float penetration);
    void applyVelocityChange(float3 velocityChange[2], float3 rotationChange[2]);

    RigidBody* bodies[2] = {nullptr, nullptr};
    float3 contactPoint;
    float3 contactNormal;
    float penetration = 0.0f;
    float friction = 0.0f;
    float restitution = 0.0f;

    // Columns: the normal and two tangents; contact space x is the normal.
    Matrix3x3 contactToWorld;
    float3 relativeContactPosition[2];
    float3 contactVelocity;
    float desiredDeltaVelocity = 0.0f;

    // Below this closing speed a contact does not bounce.
    static constexpr float restitutionVelocityLimit = 0.25f;
    // The angular part of a position correction moves the contact point at most this fraction
    // of its distance from the body's centre, measured across the normal.
    static constexpr float angularMoveLimit = 0.2f;

private:
    // A sleeping body is a fixed support for impulses: the resolver clears its velocity after
    // the velocity phase, so whatever velocity it took on would only have let its neighbours
    // sink into it, and the phase would pass the load on through every sleeping body below.
    bool takesImpulses(int bodyIndex) const;
    // Which bodies take impulses: bit 0 the first, bit 1 the second.
    uint8_t impulseTakers() const;
    // The velocity change in contact space per unit impulse, and its inverse, for the bodies
    // that take impulses now.
    void calculateImpulseResponse() const;
    float3 frictionlessImpulse() const;
    float3 frictionImpulse() const;

    static constexpr uint8_t noResponse = 0xff;
    mutable Matrix3x3 velocityPerImpulse;
    mutable Matrix3x3 impulsePerVelocity;
    mutable uint8_t responseFor = noResponse;
};

} // namespace Vantor
