#include "simulation/contact_resolver.h"

namespace Vantor {
namespace {

// The contact whose value exceeds the threshold the most; count when none does. The first of
// equal values wins.
template <typename Value>
uint32_t worstContact(const Contact* contacts, uint32_t count, float threshold, Value value) {
    uint32_t worst = count;
    float largest = threshold;
    for (uint32_t i = 0; i < count; ++i) {
        const float v = value(contacts[i]);
        if (v > largest) {
            largest = v;
            worst = i;
        }
    }
    return worst;
}

// Calls update(contact, bodyIndex, resolvedBodyIndex) for every body of every contact that is
// one of the resolved contact's bodies.
template <typename Update>
void forSharedBodies(Contact* contacts, uint32_t count, const Contact& resolved, Update update) {
    for (uint32_t i = 0; i < count; ++i) {
        for (int b = 0; b < 2; ++b) {
            if (!contacts[i].bodies[b])
                continue;
            for (int d = 0; d < 2; ++d)
                if (contacts[i].bodies[b] == resolved.bodies[d])
                    update(contacts[i], b, d);
        }
    }
}

// A sleeping body may be pushed by the phases but keeps no velocity: it is not integrated, so a
// velocity left on it would only resurface as a kick when it wakes.
void stopSleepingBodies(Contact* contacts, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        for (RigidBody* body : contacts[i].bodies)
            if (body && !body->isAwake)
                body->velocity = body->angularVelocity = {};
}

} // namespace

void ContactResolver::resolveContacts(Contact* contacts, uint32_t count, float dt) {
    if (count == 0)
        return;
    for (uint32_t i = 0; i < count; ++i)
        contacts[i].calculateInternals(dt);
    adjustPositions(contacts, count);
    adjustVelocities(contacts, count, dt);
    stopSleepingBodies(contacts, count);
}

void ContactResolver::adjustPositions(Contact* contacts, uint32_t count) {
    float3 linearChange[2], angularChange[2];
    positionIterationsUsed = 0;
    while (positionIterationsUsed < positionIterations) {
        const uint32_t worst = worstContact(contacts, count, positionEpsilon,
                                            [](const Contact& c) { return c.penetration; });
        if (worst == count)
            break;
        Contact& resolved = contacts[worst];
        resolved.matchAwakeState();
        resolved.applyPositionChange(linearChange, angularChange, resolved.penetration);
        forSharedBodies(contacts, count, resolved, [&](Contact& c, int b, int d) {
            const float3 moved =
                linearChange[d] + cross(angularChange[d], c.relativeContactPosition[b]);
            c.penetration += dot(moved, c.contactNormal) * (b == 0 ? -1.0f : 1.0f);
        });
        ++positionIterationsUsed;
    }
}

void ContactResolver::adjustVelocities(Contact* contacts, uint32_t count, float dt) {
    float3 velocityChange[2], rotationChange[2];
    velocityIterationsUsed = 0;
    while (velocityIterationsUsed < velocityIterations) {
        const uint32_t worst = worstContact(contacts, count, velocityEpsilon, [](const Contact& c) {
            return c.desiredDeltaVelocity;
        });
        if (worst == count)
            break;
        Contact& resolved = contacts[worst];
        resolved.matchAwakeState();
        resolved.applyVelocityChange(velocityChange, rotationChange);
        forSharedBodies(contacts, count, resolved, [&](Contact& c, int b, int d) {
            const float3 changed =
                velocityChange[d] + cross(rotationChange[d], c.relativeContactPosition[b]);
            c.contactVelocity +=
                transposeTimes(c.contactToWorld, changed) * (b == 0 ? 1.0f : -1.0f);
            c.calculateDesiredDeltaVelocity(dt);
        });
        ++velocityIterationsUsed;
    }
}

} // namespace Vantor
