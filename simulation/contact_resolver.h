#pragma once

#include "simulation/contact.h"
#include "simulation/largest_value_tree.h"

#include <cstdint>
#include <vector>

namespace Vantor {

// Resolves contacts one at a time. The position phase fixes the deepest penetration again and
// again, updating the contacts that share a body after each fix; the velocity phase then
// sweeps over the contacts in order, applying an impulse wherever the closing velocity is
// still to be changed, until a sweep changes nothing.
class ContactResolver {
public:
    ContactResolver(uint32_t positionIterations, uint32_t velocityIterations,
                    float positionEpsilon = 0.01f, float velocityEpsilon = 0.01f)
        : positionIterations(positionIterations), velocityIterations(velocityIterations),
          positionEpsilon(positionEpsilon), velocityEpsilon(velocityEpsilon) {}

    void resolveContacts(Contact* contacts, uint32_t count, float dt);
    void adjustPositions(Contact* contacts, uint32_t count);
    void adjustVelocities(Contact* contacts, uint32_t count, float dt);

    uint32_t positionIterations;
    uint32_t velocityIterations;
    uint32_t positionIterationsUsed = 0;
    uint32_t velocityIterationsUsed = 0;
    float positionEpsilon;
    float velocityEpsilon;

private:
    // One body of one contact. Sorted by body, the contacts that share a body form a run.
    struct BodyContact {
        const RigidBody* body;
        uint32_t contact;
        int slot;
    };
    struct Run {
        uint32_t first;
        uint32_t last;
    };

    void indexBodies(const Contact* contacts, uint32_t count);
    // Calls update(contact index, its body slot, resolved body slot) for every body of every
    // contact that is one of the resolved contact's bodies.
    template <typename Update>
    void forSharedBodies(const Contact& resolved, uint32_t resolvedIndex, Update update) const;

    // Kept between frames, so that a frame allocates nothing once the storage has grown.
    std::vector<BodyContact> byBody;
    std::vector<Run> sharing; // per contact and body slot: its run in byBody
    LargestValueTree deepest;
};

} // namespace Vantor
