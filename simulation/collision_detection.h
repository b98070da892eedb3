#pragma once

#include "simulation/contact.h"
#include "simulation/contact_resolver.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Vantor {

// The plane {p : p . normal = offset}; as a half-space, p . normal >= offset is free space.
struct CollisionPlane {
    float3 normal;
    float offset = 0.0f;
};

// Colliders follow their bodies: transform = body.transform * offset, refreshed every pass.
struct CollisionSphere {
    RigidBody* body = nullptr;
    Matrix3x4 offset;
    Matrix3x4 transform;
    float radius = 1.0f;

    float3 centre() const { return translationOf(transform); }
};

struct CollisionBox {
    RigidBody* body = nullptr;
    Matrix3x4 offset;
    Matrix3x4 transform;
    float3 halfSize;

    float3 centre() const { return translationOf(transform); }
    float3 axis(int k) const { return column(transform, k); }
};

// A window onto a contact buffer: the tests write at nextContact while contactsLeft > 0.
struct CollisionData {
    Contact* contactArray = nullptr;
    Contact* nextContact = nullptr;
    int32_t contactsLeft = 0;
    uint32_t contactCount = 0;
    float friction = 0.0f;
    float restitution = 0.0f;
    float tolerance = 0.0f;

    // Points the data at an empty buffer of the given capacity.
    void reset(Contact* contacts, int32_t capacity);
};

// Each test writes its contacts (0 or 1; boxAndHalfSpace up to 8, boxAndBox up to 4 when a face
// touches) into data and returns how many; nothing when data.contactsLeft <= 0. Static bodies
// are stored as none.
uint32_t sphereAndHalfSpace(const CollisionSphere& sphere, const CollisionPlane& plane,
                            CollisionData& data);
uint32_t sphereAndTruePlane(const CollisionSphere& sphere, const CollisionPlane& plane,
                            CollisionData& data);
uint32_t boxAndHalfSpace(const CollisionBox& box, const CollisionPlane& plane, CollisionData& data);
uint32_t sphereAndSphere(const CollisionSphere& one, const CollisionSphere& two,
                         CollisionData& data);
uint32_t boxAndSphere(const CollisionBox& box, const CollisionSphere& sphere, CollisionData& data);
uint32_t boxAndBox(const CollisionBox& one, const CollisionBox& two, CollisionData& data);

// A scene's colliders with the fixed contact buffer and the resolver that runs over it.
class CollisionWorld {
public:
    static constexpr int32_t maxContacts = 2048;

    CollisionWorld(float friction, float restitution, float tolerance, ContactResolver resolver);
    CollisionWorld(const CollisionWorld&) = delete;
    CollisionWorld& operator=(const CollisionWorld&) = delete;

    std::array<Contact, maxContacts> contacts;
    CollisionData data;
    ContactResolver resolver;
    std::vector<CollisionPlane> halfSpaces;
    std::vector<CollisionPlane> planes;
    std::vector<CollisionSphere> sphereColliders;
    std::vector<CollisionBox> boxColliders;
};

// Once per frame: refreshes collider poses, runs every test while contacts are left, resolves
// the contacts with dt, wakes the sleeping boxes whose support has moved away from under them
// and empties the buffer.
void collisionPass(CollisionWorld& world, float dt);

} // namespace Vantor
