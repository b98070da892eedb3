/*
 * Solves a single contact between one or two bodies: it moves them apart to remove depth and
 * changes their velocities to meet a target separation speed. calculateInternals must run first,
 * because it puts a body in slot 0 and derives the contact frame, the offsets from the body
 * centres and the closing velocity that the other steps read. In that frame x runs along the
 * contact normal, while y and z span the contact plane. Position changes reach sleeping bodies
 * too, whereas impulses go only to awake ones. With friction, the matrices relating impulse to
 * velocity are kept between calls and rebuilt when the set of awake bodies changes.
 */
#include "simulation/contact.h"

#include "simulation/math_functions.h"

#include <cmath>
#include <utility>

namespace Vantor {

void Contact::calculateInternals(float dt) {
    // Marks the stored response matrices as stale, since they depend on the basis and offsets
    // recomputed below.
    responseFor = noResponse;
    // Slot 0 is dereferenced unchecked from here on, so a lone body must sit there. Flipping the
    // normal with the swap keeps it pointing the way body 0 is pushed.
    if (!bodies[0]) {
        std::swap(bodies[0], bodies[1]);
        contactNormal = -contactNormal;
    }
    calculateContactBasis();
    relativeContactPosition[0] = contactPoint - bodies[0]->position;
    if (bodies[1])
        relativeContactPosition[1] = contactPoint - bodies[1]->position;
    calculateContactVelocity(dt);
}

// Relative velocity is body 0 minus body 1, so a negative x means the bodies are closing. The
// desired change depends on that x and is therefore refreshed here as well.
void Contact::calculateContactVelocity(float dt) {
    contactVelocity = calculateLocalVelocity(0, dt);
    if (bodies[1])
        contactVelocity -= calculateLocalVelocity(1, dt);
    calculateDesiredDeltaVelocity(dt);
}

void Contact::calculateContactBasis() {
    const float3 n = contactNormal;
    float3 tangent;
    // Dividing by the root that includes the larger of x and y keeps the divisor well away from
    // zero for a unit normal. For n = (0, 1, 0) the second branch gives tangent (0, 0, 1) and
    // third axis (1, 0, 0).
    if (std::abs(n.x) > std::abs(n.y)) {
        const float s = 1.0f / std::sqrt(n.z * n.z + n.x * n.x);
        tangent = {n.z * s, 0.0f, -n.x * s};
    } else {
        const float s = 1.0f / std::sqrt(n.z * n.z + n.y * n.y);
        tangent = {0.0f, -n.z * s, n.y * s};
    }
    contactToWorld = fromColumns(n, tangent, cross(n, tangent));
}

float3 Contact::calculateLocalVelocity(int bodyIndex, float dt) const {
    const RigidBody& body = *bodies[bodyIndex];
    const float3 velocity =
        cross(body.angularVelocity, relativeContactPosition[bodyIndex]) + body.velocity;
    float3 local = transposeTimes(contactToWorld, velocity);
    // Velocity the last step's acceleration built up, in the contact plane only.
    const float3 fromAcceleration = transposeTimes(contactToWorld, body.lastFrameAcceleration * dt);
    // The normal component is left out here; calculateDesiredDeltaVelocity accounts for it
    // separately.
    local.y += fromAcceleration.y;
    local.z += fromAcceleration.z;
    return local;
}

void Contact::calculateDesiredDeltaVelocity(float dt) {
    float fromAcceleration = 0.0f;
    if (bodies[0]->isAwake)
        fromAcceleration += dot(bodies[0]->lastFrameAcceleration * dt, contactNormal);
    if (bodies[1] && bodies[1]->isAwake)
        fromAcceleration -= dot(bodies[1]->lastFrameAcceleration * dt, contactNormal);
    // Slow contacts get no bounce, so resting bodies settle instead of jittering.
    const float bounce =
        std::abs(contactVelocity.x) < restitutionVelocityLimit ? 0.0f : restitution;
    // The first term stops the approach and the second adds rebound, excluding speed gained from
    // the last step's acceleration. Above the limit, with velocity -3, acceleration share -0.2 and
    // restitution 0.5, the change is 3 + 0.5 * 2.8 = 4.4, so the bodies part at 1.4.
    desiredDeltaVelocity = -contactVelocity.x - bounce * (contactVelocity.x - fromAcceleration);
}

void Contact::matchAwakeState() {
    if (!bodies[1])
        return;
    const bool firstAwake = bodies[0]->isAwake;
    const bool secondAwake = bodies[1]->isAwake;
    if (firstAwake == secondAwake)
        return;
    const RigidBody& awake = firstAwake ? *bodies[0] : *bodies[1];
    // An awake body with little motion does not wake its neighbour, otherwise touching bodies
    // could keep each other from staying asleep.
    if (awake.motion < RigidBody::wakeMotion)
        return;
    if (firstAwake)
        bodies[1]->setAwake(true);
    else
        bodies[0]->setAwake(true);
}

namespace {

// The normal velocity change at the contact point per unit impulse along the normal, from the
// body's rotation.
float angularInertiaAlong(const RigidBody& body, float3 r, float3 n) {
    return dot(cross(body.inverseInertiaTensorWorld * cross(r, n), r), n);
}

} // namespace

// Splits depth between turning and shifting each body in proportion to its inertia terms, so
// lighter bodies move further. The applied changes are returned through the arrays, with zeros for
// an absent body. The summed inertia is a divisor and must not be zero.
void Contact::applyPositionChange(float3 linearChange[2], float3 angularChange[2], float depth) {
    float angularInertia[2] = {};
    float linearInertia[2] = {};
    float totalInertia = 0.0f;
    for (int k = 0; k < 2; ++k) {
        linearChange[k] = angularChange[k] = {};
        if (!bodies[k])
            continue;
        angularInertia[k] =
            angularInertiaAlong(*bodies[k], relativeContactPosition[k], contactNormal);
        linearInertia[k] = bodies[k]->inverseMass;
        totalInertia += angularInertia[k] + linearInertia[k];
    }
    for (int k = 0; k < 2; ++k) {
        if (!bodies[k])
            continue;
        RigidBody& body = *bodies[k];
        const float3 r = relativeContactPosition[k];
        const float sign = k == 0 ? 1.0f : -1.0f;
        float angularMove = sign * depth * angularInertia[k] / totalInertia;
        float linearMove = sign * depth * linearInertia[k] / totalInertia;

        // Caps the turn by the lever arm across the normal, because a large rotation would break
        // the linear approximation. The excess goes to the shift, keeping the total: 0.08 turning
        // and 0.02 shifting under a limit of 0.05 become 0.05 and 0.05.
        const float limit = angularMoveLimit * length(r - contactNormal * dot(r, contactNormal));
        if (angularMove < -limit || angularMove > limit) {
            const float totalMove = angularMove + linearMove;
            angularMove = angularMove < 0.0f ? -limit : limit;
            linearMove = totalMove - angularMove;
        }
        // Also avoids dividing by a zero angular inertia, as when the normal passes through the
        // body's centre.
        if (angularMove != 0.0f)
            angularChange[k] = body.inverseInertiaTensorWorld * cross(r, contactNormal) *
                               (angularMove / angularInertia[k]);
        linearChange[k] = contactNormal * linearMove;

        body.position += linearChange[k];
        quaternionIntegrate(body.orientation, angularChange[k], 1.0f);
        quaternionNormalize(body.orientation);
        // A sleeping body's derived data are brought in line with its new pose here; an awake
        // body's are left as they were.
        if (!body.isAwake)
            body.calculateDerivedData();
    }
}

float3 Contact::frictionlessImpulse() const {
    float deltaVelocity = 0.0f;
    for (int k = 0; k < 2; ++k) {
        if (!takesImpulses(k))
            continue;
        deltaVelocity +=
            angularInertiaAlong(*bodies[k], relativeContactPosition[k], contactNormal) +
            bodies[k]->inverseMass;
    }
    return {desiredDeltaVelocity / deltaVelocity, 0.0f, 0.0f};
}

void Contact::calculateImpulseResponse() const {
    // Velocity change per unit impulse, world space, from rotation; then in contact space.
    Matrix3x3 perImpulse{{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
    float inverseMass = 0.0f;
    for (int k = 0; k < 2; ++k) {
        if (!takesImpulses(k))
            continue;
        const Matrix3x3 s = skew(relativeContactPosition[k]);
        // Two cross products with the offset give the contact point's velocity with its sign
        // reversed, hence the subtraction below. Both bodies add up, since the second gets the
        // opposite impulse and its velocity is also subtracted.
        const Matrix3x3 turn = s * bodies[k]->inverseInertiaTensorWorld * s;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                perImpulse.m[i][j] -= turn.m[i][j];
        inverseMass += bodies[k]->inverseMass;
    }
    Matrix3x3 d = transpose(contactToWorld) * perImpulse * contactToWorld;
    for (int i = 0; i < 3; ++i)
        d.m[i][i] += inverseMass;
    velocityPerImpulse = d;
    impulsePerVelocity = inverse3x3(d);
    responseFor = impulseTakers();
}

uint8_t Contact::impulseTakers() const {
    return static_cast<uint8_t>((takesImpulses(0) ? 1 : 0) | (takesImpulses(1) ? 2 : 0));
}

float3 Contact::frictionImpulse() const {
    // Within the velocity phase the bodies neither turn nor move, so the response holds until a
    // body wakes and starts taking impulses.
    if (responseFor != impulseTakers())
        calculateImpulseResponse();
    const Matrix3x3& d = velocityPerImpulse;

    // Aims for the desired normal change while cancelling all sliding, which holds if the
    // resulting impulse stays within the friction limit.
    const float3 velocityToRemove{desiredDeltaVelocity, -contactVelocity.y, -contactVelocity.z};
    float3 impulse = impulsePerVelocity * velocityToRemove;
    const float planar = std::sqrt(impulse.y * impulse.y + impulse.z * impulse.z);
    if (planar > impulse.x * friction) {
        // Sliding: the tangential impulse is limited to friction times the normal one.
        impulse.y /= planar;
        impulse.z /= planar;
        // The tangential parts are now a unit direction, so the normal impulse is solved again
        // with friction's effect on normal velocity included. With friction 0.5, desired change 2
        // and d the identity, a sticking impulse (2, 3, 0) becomes (2, 1, 0).
        impulse.x = desiredDeltaVelocity / (d.m[0][0] + d.m[0][1] * friction * impulse.y +
                                            d.m[0][2] * friction * impulse.z);
        impulse.y *= friction * impulse.x;
        impulse.z *= friction * impulse.x;
    }
    return impulse;
}

bool Contact::takesImpulses(int bodyIndex) const {
    return bodies[bodyIndex] && bodies[bodyIndex]->isAwake;
}

void Contact::applyVelocityChange(float3 velocityChange[2], float3 rotationChange[2]) {
    velocityChange[0] = rotationChange[0] = velocityChange[1] = rotationChange[1] = {};
    // With no awake body the response would be zero, and the impulse calculations divide by it or
    // invert it.
    if (!takesImpulses(0) && !takesImpulses(1))
        return;
    const float3 impulse =
        contactToWorld * (friction == 0.0f ? frictionlessImpulse() : frictionImpulse());

    if (takesImpulses(0)) {
        RigidBody& first = *bodies[0];
        rotationChange[0] =
            first.inverseInertiaTensorWorld * cross(relativeContactPosition[0], impulse);
        velocityChange[0] = impulse * first.inverseMass;
        first.velocity += velocityChange[0];
        first.angularVelocity += rotationChange[0];
    }
    if (takesImpulses(1)) {
        RigidBody& second = *bodies[1];
        // The swapped cross product and the negated mass term below give the second body the equal
        // and opposite impulse.
        rotationChange[1] =
            second.inverseInertiaTensorWorld * cross(impulse, relativeContactPosition[1]);
        velocityChange[1] = impulse * -second.inverseMass;
        second.velocity += velocityChange[1];
        second.angularVelocity += rotationChange[1];
    }
}

} // namespace Vantor
