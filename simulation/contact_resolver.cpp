#include "simulation/contact_resolver.h"

#include <algorithm>
#include <functional>

namespace Vantor {
namespace {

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

void ContactResolver::indexBodies(const Contact* contacts, uint32_t count) {
    byBody.clear();
    for (uint32_t i = 0; i < count; ++i)
        for (int b = 0; b < 2; ++b)
            if (contacts[i].bodies[b])
                byBody.push_back({contacts[i].bodies[b], i, b});
    std::sort(byBody.begin(), byBody.end(), [](const BodyContact& x, const BodyContact& y) {
        if (x.body != y.body)
            return std::less<const RigidBody*>()(x.body, y.body);
        return x.contact < y.contact || (x.contact == y.contact && x.slot < y.slot);
    });
    sharing.assign(2 * static_cast<size_t>(count), {0, 0});
    for (uint32_t first = 0; first < byBody.size();) {
        uint32_t last = first;
        while (last < byBody.size() && byBody[last].body == byBody[first].body)
            ++last;
        for (uint32_t k = first; k < last; ++k)
            sharing[2 * byBody[k].contact + byBody[k].slot] = {first, last};
        first = last;
    }
}

template <typename Update>
void ContactResolver::forSharedBodies(const Contact& resolved, uint32_t resolvedIndex,
                                      Update update) const {
    for (int d = 0; d < 2; ++d) {
        if (!resolved.bodies[d])
            continue;
        const Run run = sharing[2 * resolvedIndex + d];
        for (uint32_t k = run.first; k < run.last; ++k)
            update(byBody[k].contact, byBody[k].slot, d);
    }
}

void ContactResolver::adjustPositions(Contact* contacts, uint32_t count) {
    indexBodies(contacts, count);
    deepest.assign(count, [&](uint32_t i) { return contacts[i].penetration; });

    float3 linearChange[2], angularChange[2];
    positionIterationsUsed = 0;
    while (positionIterationsUsed < positionIterations) {
        if (!(deepest.largestValue() > positionEpsilon))
            break;
        const uint32_t worst = deepest.largest();
        Contact& resolved = contacts[worst];
        resolved.matchAwakeState();
        resolved.applyPositionChange(linearChange, angularChange, resolved.penetration);
        forSharedBodies(resolved, worst, [&](uint32_t i, int b, int d) {
            Contact& c = contacts[i];
            const float3 moved =
                linearChange[d] + cross(angularChange[d], c.relativeContactPosition[b]);
            c.penetration += dot(moved, c.contactNormal) * (b == 0 ? -1.0f : 1.0f);
            deepest.set(i, c.penetration);
        });
        ++positionIterationsUsed;
    }
}

void ContactResolver::adjustVelocities(Contact* contacts, uint32_t count, float dt) {
    // Sweeps over the contacts in order, each one taking the bodies' velocities as they are
    // now, until a sweep finds nothing left to fix. Each impulse costs one contact's work; a
    // search for the largest error after every impulse would cost a pass over all contacts,
    // and a box resting on a face has four contacts that take many impulses to settle.
    float3 velocityChange[2], rotationChange[2];
    velocityIterationsUsed = 0;
    bool changed = true;
    while (changed && velocityIterationsUsed < velocityIterations) {
        changed = false;
        for (uint32_t i = 0; i < count && velocityIterationsUsed < velocityIterations; ++i) {
            Contact& c = contacts[i];
            c.calculateContactVelocity(dt);
            if (!(c.desiredDeltaVelocity > velocityEpsilon))
                continue;
            c.matchAwakeState();
            c.applyVelocityChange(velocityChange, rotationChange);
            ++velocityIterationsUsed;
            changed = true;
        }
    }
}

} // namespace Vantor
