#pragma once

#include "simulation/contact.h"

#include <cstdint>

namespace Vantor {

// Resolves contacts one at a time: first the deepest penetrations, then the largest velocity
// errors, updating the contacts that share a body after each step.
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
};

} // namespace Vantor
