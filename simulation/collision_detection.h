#pragma once

#include "simulation/broad_phase.h"
#include "simulation/contact.h"
#include "simulation/contact_resolver.h"

#include <cstdint>
#include <utility>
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

// A scene's colliders with the contact buffer and the resolver that runs over it. The buffer
// starts with initialContacts and doubles whenever a test might not find room, up to
// contactLimit; a frame that reaches the limit logs one line and skips its remaining tests.
class CollisionWorld {
public:
    static constexpr int32_t initialContacts = 2048;

    CollisionWorld(float friction, float restitution, float tolerance, ContactResolver resolver);
    CollisionWorld(const CollisionWorld&) = delete;
    CollisionWorld& operator=(const CollisionWorld&) = delete;

    // Points the data at the start of the buffer, empty.
    void clearContacts();
    // Whether the buffer holds room for count more contacts, growing it if need be.
    bool makeRoom(int32_t count);

    std::vector<Contact> contacts;
    CollisionData data;
    ContactResolver resolver;
    std::vector<CollisionPlane> halfSpaces;
    std::vector<CollisionPlane> planes;
    std::vector<CollisionSphere> sphereColliders;
    std::vector<CollisionBox> boxColliders;
    size_t contactLimit = size_t{1} << 18;
    // The contacts the last collision pass resolved.
    uint32_t lastContactCount = 0;

private:
    // Fills the per-collider lists (spheres, then boxes); whether any body moves.
    bool gatherColliders();
    // Groups the colliders of bodies with mass that the pairs link, and flags those in a group
    // with a moving body.
    void markAwakeIslands();

    BroadPhase broadPhase;
    std::vector<ColliderBounds> bounds;
    std::vector<uint8_t> dynamic;
    std::vector<const RigidBody*> bodies;
    std::vector<ColliderPair> pairs;
    std::vector<uint32_t> island;
    std::vector<uint8_t> awakeIsland;
    std::vector<std::pair<const RigidBody*, uint32_t>> collidersByBody;
    bool limitReported = false;

    friend void detectContacts(CollisionWorld& world);
};

// Sets every collider's transform from its body.
void refreshColliderPoses(CollisionWorld& world);

// Writes the contacts of the colliders' current poses into the world's buffer, in the order of
// all-pairs testing: half-spaces, planes, then sphere and box pairs by their lower list index.
// The broad phase passes on the pairs whose bounds overlap. Bodies with mass linked by such pairs
// form islands; only the colliders of islands holding an awake body are tested, so a resting
// group costs nothing, while a sleeping box under an awake one keeps its support.
void detectContacts(CollisionWorld& world);

// Once per frame: refreshes collider poses, detects the contacts, resolves them with dt, wakes
// the sleeping boxes whose support has moved away from under them and empties the buffer.
void collisionPass(CollisionWorld& world, float dt);

} // namespace Vantor
