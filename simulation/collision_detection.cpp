/*
 * Finds where spheres, boxes and planes touch and hands the contacts to a resolver. collisionPass
 * drives it: collider poses are refreshed from their bodies, the broad phase pairs the colliders,
 * islands without a moving body are left out, and the narrow tests append to the buffer that
 * CollisionData points into. After resolving, sleeping boxes that lost their support are woken and
 * the buffer is rewound. One collider index serves bounds, dynamic, bodies, island and
 * awakeIsland: spheres first, then boxes.
 */
#include "simulation/collision_detection.h"

#include "simulation/math_functions.h"

#include "platform/system/log.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>

namespace Vantor {
namespace {

// An immovable body goes into a contact as null, just like scenery that has no body.
RigidBody* storedBody(RigidBody* body) {
    return body && body->inverseMass != 0.0f ? body : nullptr;
}

bool eitherMovable(const RigidBody* one, const RigidBody* two) {
    return (one && one->inverseMass != 0.0f) || (two && two->inverseMass != 0.0f);
}

// Writes at the cursor without a check, so callers must have seen contactsLeft > 0. The normal
// must point from second toward first; the callers below order their bodies to match.
void addContact(CollisionData& data, float3 point, float3 normal, float penetration,
                RigidBody* first, RigidBody* second) {
    Contact& contact = *data.nextContact;
    contact.bodies[0] = storedBody(first);
    contact.bodies[1] = storedBody(second);
    contact.contactPoint = point;
    contact.contactNormal = normal;
    contact.penetration = penetration;
    contact.friction = data.friction;
    contact.restitution = data.restitution;
    ++data.nextContact;
    --data.contactsLeft;
    ++data.contactCount;
}

// Half the length of the box's shadow on a unit axis. Half sizes (1, 2, 3) seen along the box's
// own x give 1; along the diagonal between its x and y they give (1 + 2) * 0.707, about 2.12.
float projectedRadius(const CollisionBox& box, float3 axis) {
    return std::abs(dot(axis, box.axis(0))) * box.halfSize.x +
           std::abs(dot(axis, box.axis(1))) * box.halfSize.y +
           std::abs(dot(axis, box.axis(2))) * box.halfSize.z;
}

// Whether the box comes within margin of the plane's free side, or crosses it.
bool reachesPlane(const CollisionBox& box, const CollisionPlane& plane, float margin) {
    return dot(box.centre(), plane.normal) - projectedRadius(box, plane.normal) <=
           plane.offset + margin;
}

float component(float3 v, int k) {
    return k == 0 ? v.x : (k == 1 ? v.y : v.z);
}
void setComponent(float3& v, int k, float value) {
    (k == 0 ? v.x : (k == 1 ? v.y : v.z)) = value;
}

// The corner of box that lies furthest along direction.
float3 cornerToward(const CollisionBox& box, float3 direction) {
    // Starts at the all-positive corner and flips the coordinates whose axis points away. Half
    // sizes (1, 2, 3) and a box-space direction (1, -1, 0) give (1, -2, 3); an axis at right
    // angles keeps its positive sign.
    float3 corner = box.halfSize;
    for (int k = 0; k < 3; ++k)
        if (dot(box.axis(k), direction) < 0.0f)
            setComponent(corner, k, -component(corner, k));
    return transformPoint(box.transform, corner);
}

// The point in box space of a world point, for a box whose transform is a rotation and a
// translation.
float3 toBoxSpace(const CollisionBox& box, float3 p) {
    const float3 d = p - box.centre();
    return {dot(d, box.axis(0)), dot(d, box.axis(1)), dot(d, box.axis(2))};
}

// Nearest points of the two edge lines; the chosen edge point when they are parallel or the
// nearest points fall off the edges.
float3 edgeContactPoint(float3 p1, float3 d1, float size1, float3 p2, float3 d2, float size2,
                        bool useOne) {
    // p1 and p2 are the middles of the edges and d1 and d2 unit directions, so a point lies on its
    // edge when mu is within plus or minus size. Edges along x through (0, 0, 0) and along y
    // through (1, 2, 1) give mu1 = 1 and mu2 = -2, and the result is (1, 0, 0.5), midway between
    // the nearest points.
    const float3 s = p1 - p2;
    const float a = lengthSquared(d1), b = lengthSquared(d2), c = dot(d2, d1);
    const float e = dot(d1, s), f = dot(d2, s);
    // For unit directions this is the squared sine of the angle between the edges, so it nears
    // zero as they become parallel.
    const float denominator = a * b - c * c;
    if (std::abs(denominator) < 0.0001f)
        return useOne ? p1 : p2;
    const float mu1 = (c * f - b * e) / denominator;
    const float mu2 = (a * f - c * e) / denominator;
    if (mu1 > size1 || mu1 < -size1 || mu2 > size2 || mu2 < -size2)
        return useOne ? p1 : p2;
    return (p1 + d1 * mu1 + p2 + d2 * mu2) * 0.5f;
}

// A face contact patch holds at most this many points.
constexpr int maxFacePoints = 4;

// Sutherland-Hodgman: the part of the convex polygon on the side dot(p, axis) <= limit.
int clipPolygon(const float3* in, int count, float3 axis, float limit, float3* out) {
    // The corners must be in ring order, as each is joined to the next, and out must not be in.
    int written = 0;
    for (int i = 0; i < count; ++i) {
        const float3 a = in[i], b = in[(i + 1) % count];
        const float da = dot(a, axis) - limit, db = dot(b, axis) - limit;
        // A corner exactly on the limit is kept here, and the strict signs below then add no
        // crossing for it, so it is not written twice. With da = -1 and db = 3 the crossing lies
        // at -1 / -4 = 0.25 of the way from a to b.
        if (da <= 0.0f)
            out[written++] = a;
        if ((da < 0.0f && db > 0.0f) || (da > 0.0f && db < 0.0f))
            out[written++] = a + (b - a) * (da / (da - db));
    }
    return written;
}

// Keeps the deepest point, the point furthest from it and the two that span the largest
// triangles on either side of the line between them.
int reduceToFour(float3* points, float* depths, int count, float3 normal) {
    if (count <= maxFacePoints)
        return count;
    int chosen[maxFacePoints] = {0, 0, 0, 0};
    for (int i = 1; i < count; ++i)
        if (depths[i] > depths[chosen[0]])
            chosen[0] = i;
    float furthest = -1.0f;
    for (int i = 0; i < count; ++i) {
        const float d = lengthSquared(points[i] - points[chosen[0]]);
        if (d > furthest) {
            furthest = d;
            chosen[1] = i;
        }
    }
    const float3 base = points[chosen[0]], line = points[chosen[1]] - base;
    float largest = 0.0f, smallest = 0.0f;
    // Where no point lies on one side of the line, the entry stays equal to the deepest point and
    // is dropped as a repeat below.
    chosen[2] = chosen[3] = chosen[0];
    for (int i = 0; i < count; ++i) {
        // Twice the triangle's area, signed by the side of the line. With line (2, 0, 0) and
        // normal z, an offset of (1, 1, 0) gives 2 and (1, -1, 0) gives -2.
        const float area = dot(cross(line, points[i] - base), normal);
        if (area > largest) {
            largest = area;
            chosen[2] = i;
        }
        if (area < smallest) {
            smallest = area;
            chosen[3] = i;
        }
    }
    // The chosen points go through a copy because their slots can be overwritten first: with
    // choices 5 and 0, storing point 5 in slot 0 would lose point 0.
    float3 keptPoints[maxFacePoints];
    float keptDepths[maxFacePoints];
    int kept = 0;
    for (int n = 0; n < maxFacePoints; ++n) {
        const int c = chosen[n];
        bool repeated = false;
        for (int k = 0; k < n; ++k)
            repeated = repeated || chosen[k] == c;
        if (repeated)
            continue;
        keptPoints[kept] = points[c];
        keptDepths[kept++] = depths[c];
    }
    for (int k = 0; k < kept; ++k) {
        points[k] = keptPoints[k];
        depths[k] = keptDepths[k];
    }
    return kept;
}

// A face of reference touches incident. normal points from incident toward reference, whose
// face on the other side (axis faceAxis) is the reference face. The incident box's face most
// opposed to it is clipped against the reference face's sides; every clipped corner below the
// reference face is a contact, at most four of them. When clipping leaves nothing (a sliver
// lost to rounding), the incident corner deepest in the reference box is the one contact.
uint32_t faceContacts(const CollisionBox& reference, int faceAxis, const CollisionBox& incident,
                      float3 normal, float overlap, CollisionData& data) {
    // Points out of the reference face toward the incident box.
    const float3 outward = -normal;
    int incidentAxis = 0;
    float mostAligned = -1.0f;
    for (int k = 0; k < 3; ++k) {
        const float aligned = std::abs(dot(incident.axis(k), outward));
        if (aligned > mostAligned) {
            mostAligned = aligned;
            incidentAxis = k;
        }
    }
    // Of the two faces on the chosen axis, takes the one that looks back at the reference face: if
    // the axis runs along outward, that is the face on its negative side.
    const float toward = dot(incident.axis(incidentAxis), outward) > 0.0f ? -1.0f : 1.0f;
    const int u = (incidentAxis + 1) % 3, v = (incidentAxis + 2) % 3;
    const float3 faceCentre =
        incident.centre() +
        incident.axis(incidentAxis) * (toward * component(incident.halfSize, incidentAxis));
    const float3 du = incident.axis(u) * component(incident.halfSize, u);
    const float3 dv = incident.axis(v) * component(incident.halfSize, v);

    // Listed around the rim, as clipPolygon needs. Clipping a convex polygon by one plane adds at
    // most one corner, so four corners and four clips fit into eight.
    float3 polygon[8] = {faceCentre + du + dv, faceCentre - du + dv, faceCentre - du - dv,
                         faceCentre + du - dv};
    float3 clipped[8];
    int count = 4;
    for (int k = 0; k < 3 && count > 0; ++k) {
        if (k == faceAxis)
            continue;
        const float3 side = reference.axis(k);
        const float centre = dot(reference.centre(), side), h = component(reference.halfSize, k);
        // The two calls keep the slab from centre - h to centre + h; the second states the lower
        // bound with its sign turned. Centre 5 and h 2 give p <= 7 and -p <= -3. The result lands
        // in polygon again, ready for the next axis.
        count = clipPolygon(polygon, count, side, centre + h, clipped);
        count = clipPolygon(clipped, count, -side, h - centre, polygon);
    }

    // outward is plus or minus the face axis, so this is the centre's position along outward plus
    // the half size.
    const float facePlane =
        dot(reference.centre(), outward) +
        std::abs(dot(reference.axis(faceAxis), outward)) * component(reference.halfSize, faceAxis);
    float3 points[8];
    float depths[8];
    int found = 0;
    for (int i = 0; i < count; ++i) {
        // With the face at 2, a corner at 1.9 is 0.1 deep, while one at 2.3 hangs clear of the
        // face and is dropped.
        const float depth = facePlane - dot(polygon[i], outward);
        if (depth >= 0.0f) {
            points[found] = polygon[i];
            depths[found++] = depth;
        }
    }
    if (found == 0) {
        addContact(data, cornerToward(incident, normal), normal, overlap, reference.body,
                   incident.body);
        return 1;
    }
    found = reduceToFour(points, depths, found, outward);
    uint32_t written = 0;
    // The room is checked for each point, so a nearly full buffer takes the first ones and the
    // return value tells how many.
    for (int i = 0; i < found && data.contactsLeft > 0; ++i, ++written)
        addContact(data, points[i], normal, depths[i], reference.body, incident.body);
    return written;
}

} // namespace

// Only the cursor and the counters are rewound; old contacts stay in the array until they are
// overwritten.
void CollisionData::reset(Contact* contacts, int32_t capacity) {
    contactArray = nextContact = contacts;
    contactsLeft = capacity;
    contactCount = 0;
}

uint32_t sphereAndHalfSpace(const CollisionSphere& sphere, const CollisionPlane& plane,
                            CollisionData& data) {
    if (data.contactsLeft <= 0 || !storedBody(sphere.body))
        return 0;
    const float3 c = sphere.centre();
    // The half space is solid behind its plane, so a sphere at any depth is pushed out along the
    // normal. Radius 1 with its centre 0.4 in front gives -0.6, a penetration of 0.6.
    const float distance = dot(c, plane.normal) - sphere.radius - plane.offset;
    if (distance >= 0.0f)
        return 0;
    const float3 point = c - plane.normal * (dot(c, plane.normal) - plane.offset);
    addContact(data, point, plane.normal, -distance, sphere.body, nullptr);
    return 1;
}

uint32_t sphereAndTruePlane(const CollisionSphere& sphere, const CollisionPlane& plane,
                            CollisionData& data) {
    if (data.contactsLeft <= 0 || !sphere.body)
        return 0;
    const float3 c = sphere.centre();
    const float height = dot(c, plane.normal) - plane.offset;
    // Both sides of the plane are free here: a sphere that lies wholly behind it does not touch
    // it.
    if (height * height > sphere.radius * sphere.radius)
        return 0;
    // The sphere is pushed to the side its centre is on. Height -0.3 and radius 1 give the
    // reversed normal and a penetration of 0.7.
    const float3 normal = height >= 0.0f ? plane.normal : -plane.normal;
    addContact(data, c - plane.normal * height, normal, sphere.radius - std::abs(height),
               sphere.body, nullptr);
    return 1;
}

uint32_t boxAndHalfSpace(const CollisionBox& box, const CollisionPlane& plane,
                         CollisionData& data) {
    if (data.contactsLeft <= 0 || !storedBody(box.body))
        return 0;
    // Rejects a distant box before its eight corners are transformed.
    if (!reachesPlane(box, plane, 0.0f))
        return 0;
    static constexpr float signs[8][3] = {{1, 1, 1},  {-1, 1, 1},  {1, -1, 1},  {-1, -1, 1},
                                          {1, 1, -1}, {-1, 1, -1}, {1, -1, -1}, {-1, -1, -1}};
    uint32_t written = 0;
    for (const auto& sign : signs) {
        const float3 corner =
            transformPoint(box.transform, scaled({sign[0], sign[1], sign[2]}, box.halfSize));
        const float distance = dot(corner, plane.normal);
        // A corner exactly on the plane still makes a contact, of depth 0.
        if (distance > plane.offset)
            continue;
        // The corner projected onto the plane.
        const float depth = plane.offset - distance;
        addContact(data, corner + plane.normal * depth, plane.normal, depth, box.body, nullptr);
        ++written;
        if (data.contactsLeft <= 0)
            break;
    }
    return written;
}

uint32_t sphereAndSphere(const CollisionSphere& one, const CollisionSphere& two,
                         CollisionData& data) {
    if (data.contactsLeft <= 0 || !eitherMovable(one.body, two.body))
        return 0;
    const float3 midline = one.centre() - two.centre();
    const float size = length(midline);
    // Coinciding centres give no direction to push along, and spheres that just touch do not
    // overlap; neither makes a contact.
    if (size <= 0.0f || size >= one.radius + two.radius)
        return 0;
    // The contact lies midway between the centres, and the normal points at the first sphere. Two
    // unit spheres 1.5 apart penetrate by 0.5.
    addContact(data, two.centre() + midline * 0.5f, midline * (1.0f / size),
               one.radius + two.radius - size, one.body, two.body);
    return 1;
}

uint32_t boxAndSphere(const CollisionBox& box, const CollisionSphere& sphere, CollisionData& data) {
    if (data.contactsLeft <= 0 || !eitherMovable(box.body, sphere.body))
        return 0;
    const float r = sphere.radius;
    const float3 centre = toBoxSpace(box, sphere.centre());
    // A quick rejection per box axis, which still lets near misses at corners through. With half
    // sizes and radius 1 and a centre at (1.8, 1.8, 1.8), it passes here, but the squared distance
    // to the corner is 1.92 and the test below rejects it.
    for (int k = 0; k < 3; ++k)
        if (std::abs(component(centre, k)) - r > component(box.halfSize, k))
            return 0;

    float3 closest;
    for (int k = 0; k < 3; ++k) {
        const float h = component(box.halfSize, k);
        setComponent(closest, k, std::clamp(component(centre, k), -h, h));
    }
    const float distanceSquared = lengthSquared(closest - centre);
    if (distanceSquared > r * r)
        return 0;

    // At distance zero the centre is in the box or on its surface, and there is no direction to
    // normalise.
    if (distanceSquared > 0.0f) {
        const float3 point = transformPoint(box.transform, closest);
        addContact(data, point, normalize3(point - sphere.centre()), r - std::sqrt(distanceSquared),
                   box.body, sphere.body);
        return 1;
    }
    // The centre is inside the box: push out through the nearest face.
    int face = 0;
    float faceDepth = std::numeric_limits<float>::infinity();
    for (int k = 0; k < 3; ++k) {
        const float depth = component(box.halfSize, k) - std::abs(component(centre, k));
        if (depth < faceDepth) {
            faceDepth = depth;
            face = k;
        }
    }
    const float side = component(centre, face) < 0.0f ? -1.0f : 1.0f;
    float3 onFace = centre;
    setComponent(onFace, face, side * component(box.halfSize, face));
    // The sphere has to travel to the face and then its own radius. In a box of half size 1, a
    // centre at (0.7, 0, 0) is 0.3 from the +x face, so the depth is r + 0.3. The normal points
    // back into the box, which is the first body.
    addContact(data, transformPoint(box.transform, onFace), box.axis(face) * -side, r + faceDepth,
               box.body, sphere.body);
    return 1;
}

uint32_t boxAndBox(const CollisionBox& one, const CollisionBox& two, CollisionData& data) {
    if (data.contactsLeft <= 0 || !eitherMovable(one.body, two.body))
        return 0;
    const float3 toCentre = two.centre() - one.centre();

    // Separating axis test: boxes are apart if their shadows are apart on one of these axes.
    // Entries 0 to 2 are the faces of one, 3 to 5 those of two, and 6 + 3 * i + j is edge i of one
    // crossed with edge j of two.
    float3 axes[15];
    for (int k = 0; k < 3; ++k) {
        axes[k] = one.axis(k);
        axes[3 + k] = two.axis(k);
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            axes[6 + 3 * i + j] = cross(one.axis(i), two.axis(j));

    float bestOverlap = std::numeric_limits<float>::max();
    int best = -1;
    int bestSingle = -1;
    for (int index = 0; index < 15; ++index) {
        // Remembers the best face axis before the edge pairs can replace it; edgeContactPoint
        // falls back on it.
        if (index == 6)
            bestSingle = best;
        float3 axis = axes[index];
        // Nearly parallel edges have a cross product close to zero, and normalising that would
        // magnify rounding into an arbitrary axis.
        if (lengthSquared(axis) < 0.0001f)
            continue;
        axis = normalize3(axis);
        // Shadows of radius 1 and 1 with centres 1.8 apart overlap by 0.2. A negative value is a
        // gap, which settles that the boxes do not touch.
        const float overlap =
            projectedRadius(one, axis) + projectedRadius(two, axis) - std::abs(dot(toCentre, axis));
        if (overlap < 0.0f)
            return 0;
        // An edge pair must beat the faces clearly. For boxes lying face to face, rounding
        // lets some edge pair overlap a hair less than the face axis, and its single point
        // would rock the upper box until the stack falls.
        const bool clearlyLess = index < 6 || overlap < 0.95f * bestOverlap - 0.005f;
        // With a best overlap of 0.1, an edge pair must come below 0.095 - 0.005 = 0.09. Once the
        // best is under about 0.0053 no edge pair can win, as overlaps here are not negative.
        // Among equal faces the earlier one stays.
        if (overlap < bestOverlap && clearlyLess) {
            bestOverlap = overlap;
            best = index;
        }
    }
    // NaN in a pose fails the comparisons above and can leave best unset.
    if (best < 0)
        return 0;

    if (best < 3) {
        float3 normal = one.axis(best);
        // Turned to point from two toward one, as faceContacts expects with one as the reference.
        if (dot(normal, toCentre) > 0.0f)
            normal = -normal;
        return faceContacts(one, best, two, normal, bestOverlap, data);
    }
    // The roles swap: two is the reference and the first body of the contacts, so the normal runs
    // from one toward two.
    if (best < 6) {
        float3 normal = two.axis(best - 3);
        if (dot(normal, -toCentre) > 0.0f)
            normal = -normal;
        return faceContacts(two, best - 3, one, normal, bestOverlap, data);
    }

    // Undoes the axis numbering: best = 11 gives i = 1 and j = 2.
    const int i = (best - 6) / 3, j = (best - 6) % 3;
    float3 axis = normalize3(cross(one.axis(i), two.axis(j)));
    if (dot(axis, toCentre) > 0.0f)
        axis = -axis;
    // Finds the middle of the touching edge on each box. The coordinate along the edge is zero;
    // the others are chosen so that the edge of one lies against the axis, toward two, and the
    // edge of two along it, toward one.
    float3 onOne = one.halfSize, onTwo = two.halfSize;
    for (int k = 0; k < 3; ++k) {
        if (k == i)
            setComponent(onOne, k, 0.0f);
        else if (dot(one.axis(k), axis) > 0.0f)
            setComponent(onOne, k, -component(onOne, k));
        if (k == j)
            setComponent(onTwo, k, 0.0f);
        else if (dot(two.axis(k), axis) < 0.0f)
            setComponent(onTwo, k, -component(onTwo, k));
    }
    const float3 point =
        edgeContactPoint(transformPoint(one.transform, onOne), one.axis(i),
                         component(one.halfSize, i), transformPoint(two.transform, onTwo),
                         two.axis(j), component(two.halfSize, j), bestSingle > 2);
    addContact(data, point, axis, bestOverlap, one.body, two.body);
    return 1;
}

CollisionWorld::CollisionWorld(float friction, float restitution, float tolerance,
                               ContactResolver resolver)
    : contacts(initialContacts), resolver(std::move(resolver)) {
    // data points into contacts, so it is set up once the vector has its initial size.
    clearContacts();
    data.friction = friction;
    data.restitution = restitution;
    data.tolerance = tolerance;
}

void CollisionWorld::clearContacts() {
    data.reset(contacts.data(), static_cast<int32_t>(std::min(contacts.size(), contactLimit)));
    // A full buffer is therefore logged once per pass at most, not for every test it turns away.
    limitReported = false;
}

bool CollisionWorld::makeRoom(int32_t count) {
    if (data.contactsLeft >= count)
        return true;
    const size_t used = data.contactCount;
    // Doubles the buffer, or grows it to what is needed if that is more, up to contactLimit. With
    // 100 slots, 98 used and 8 wanted, it asks for 200.
    const size_t grown =
        std::min(std::max<size_t>(2 * contacts.size(), used + count), contactLimit);
    if (grown < used + static_cast<size_t>(count)) {
        if (!limitReported)
            logError("The contact buffer is full at " + std::to_string(used) +
                     " contacts: the frame's further collision tests are skipped");
        limitReported = true;
        return false;
    }
    contacts.resize(grown);
    // resize may move the array, so the cursor is rebuilt from the number of contacts used. A
    // Contact pointer taken before this call may no longer be valid.
    data.contactArray = contacts.data();
    data.nextContact = data.contactArray + used;
    data.contactsLeft = static_cast<int32_t>(grown - used);
    return true;
}

namespace {

// Colliders without a body keep the transform they were given.
template <typename Collider> void refreshPoses(std::vector<Collider>& colliders) {
    for (Collider& collider : colliders)
        if (collider.body)
            collider.transform = collider.body->transform * collider.offset;
}

bool moves(const RigidBody* body) {
    return body && body->isAwake && body->inverseMass != 0.0f;
}

// Room for a little rounding: the bounds must hold every point a narrow test might touch.
constexpr float boundsMargin = 0.001f;

ColliderBounds boundsOf(const CollisionSphere& sphere) {
    const float r = sphere.radius + boundsMargin;
    return {sphere.centre() - float3{r, r, r}, sphere.centre() + float3{r, r, r}};
}

// The row sums of the absolute rotation times the half sizes give the world extents. Half sizes
// (1, 2, 3) turned a quarter around z reach 2 in x, 1 in y and 3 in z, plus the margin.
ColliderBounds boundsOf(const CollisionBox& box) {
    float3 extent;
    const Matrix3x4& t = box.transform;
    const float h[3] = {box.halfSize.x, box.halfSize.y, box.halfSize.z};
    float* e[3] = {&extent.x, &extent.y, &extent.z};
    for (int row = 0; row < 3; ++row)
        *e[row] = std::abs(t.m[row][0]) * h[0] + std::abs(t.m[row][1]) * h[1] +
                  std::abs(t.m[row][2]) * h[2] + boundsMargin;
    return {box.centre() - extent, box.centre() + extent};
}

bool hasMass(const RigidBody* body) {
    return body && body->inverseMass != 0.0f;
}

// Follows parents up to the entry that is its own parent, pointing visited entries at their
// grandparent on the way, which shortens later walks.
uint32_t rootOf(std::vector<uint32_t>& parent, uint32_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// The smaller root wins, so an island's root is its lowest collider index, whatever the order of
// the joins.
void join(std::vector<uint32_t>& parent, uint32_t a, uint32_t b) {
    a = rootOf(parent, a);
    b = rootOf(parent, b);
    if (a != b)
        parent[std::max(a, b)] = std::min(a, b);
}

} // namespace

void refreshColliderPoses(CollisionWorld& world) {
    refreshPoses(world.sphereColliders);
    refreshPoses(world.boxColliders);
}

// Reads the colliders' transforms, so refreshColliderPoses must run first. A false result means
// nothing can move, and detectContacts then stops at once.
bool CollisionWorld::gatherColliders() {
    bounds.clear();
    dynamic.clear();
    bodies.clear();
    bool anyMoving = false;
    auto gather = [&](const auto& colliders) {
        for (const auto& collider : colliders) {
            bounds.push_back(boundsOf(collider));
            // Flags by mass, not by being awake: sleeping bodies must stay in the pairs, or an
            // awake neighbour could not draw them into its island.
            dynamic.push_back(hasMass(collider.body));
            bodies.push_back(collider.body);
            anyMoving = anyMoving || moves(collider.body);
        }
    };
    // Spheres first, then boxes: the index order of all-pairs testing.
    gather(sphereColliders);
    gather(boxColliders);
    return anyMoving;
}

void CollisionWorld::markAwakeIslands() {
    const uint32_t count = static_cast<uint32_t>(bodies.size());
    island.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        island[i] = i;
    // Colliders of one body share its island.
    collidersByBody.clear();
    for (uint32_t i = 0; i < count; ++i)
        if (dynamic[i])
            collidersByBody.push_back({bodies[i], i});
    // std::less orders pointers to unrelated objects, which the plain operator does not guarantee.
    // After sorting, colliders of one body are neighbours and a single walk joins them.
    std::sort(collidersByBody.begin(), collidersByBody.end(), [](const auto& x, const auto& y) {
        return std::less<const RigidBody*>()(x.first, y.first);
    });
    for (size_t k = 1; k < collidersByBody.size(); ++k)
        if (collidersByBody[k].first == collidersByBody[k - 1].first)
            join(island, collidersByBody[k].second, collidersByBody[k - 1].second);
    // Colliders that cannot move do not link islands; otherwise two stacks on one floor box would
    // keep each other awake.
    for (const ColliderPair& pair : pairs)
        if (dynamic[pair.first] && dynamic[pair.second])
            join(island, pair.first, pair.second);
    awakeIsland.assign(count, 0);
    // One moving body marks its whole island. If A is awake and its bounds meet those of sleeping
    // B, and B's those of sleeping C, contacts are made for the three of them.
    for (uint32_t i = 0; i < count; ++i)
        if (moves(bodies[i]))
            awakeIsland[rootOf(island, i)] = 1;
    // Overwriting in place works because a marked root is itself dynamic: only dynamic colliders
    // join or move. Its own entry therefore keeps its value for the members after it.
    for (uint32_t i = 0; i < count; ++i)
        awakeIsland[i] = dynamic[i] && awakeIsland[rootOf(island, i)];
}

void detectContacts(CollisionWorld& world) {
    if (!world.gatherColliders())
        return;
    world.broadPhase.findPairs(world.bounds, world.dynamic, world.pairs);
    world.markAwakeIslands();

    CollisionData& data = world.data;
    const auto& spheres = world.sphereColliders;
    const auto& boxes = world.boxColliders;
    const uint32_t sphereCount = static_cast<uint32_t>(spheres.size());
    const std::vector<uint8_t>& awake = world.awakeIsland;
    // Planes have no bounds and skip the broad phase. The number given to makeRoom is the most
    // contacts the following test can write: 8 for the corners of a box, 1 for a sphere.
    for (const CollisionPlane& plane : world.halfSpaces) {
        for (uint32_t s = 0; s < sphereCount; ++s)
            if (awake[s] && world.makeRoom(1))
                sphereAndHalfSpace(spheres[s], plane, data);
        for (uint32_t b = 0; b < boxes.size(); ++b)
            if (awake[sphereCount + b] && world.makeRoom(8))
                boxAndHalfSpace(boxes[b], plane, data);
    }
    for (const CollisionPlane& plane : world.planes)
        for (uint32_t s = 0; s < sphereCount; ++s)
            if (awake[s] && world.makeRoom(1))
                sphereAndTruePlane(spheres[s], plane, data);

    for (const ColliderPair& pair : world.pairs) {
        // One awake side is enough, since a collider that cannot move is never marked awake.
        if (!awake[pair.first] && !awake[pair.second])
            continue;
        // first < second and spheres come first, so a second index below sphereCount means two
        // spheres, and a first index below it a sphere and a box. With 3 spheres, pair (1, 4) is
        // sphere 1 and box 1.
        if (pair.second < sphereCount) {
            if (world.makeRoom(1))
                sphereAndSphere(spheres[pair.second], spheres[pair.first], data);
        } else if (pair.first < sphereCount) {
            if (world.makeRoom(1))
                boxAndSphere(boxes[pair.second - sphereCount], spheres[pair.first], data);
        } else if (world.makeRoom(4)) {
            boxAndBox(boxes[pair.second - sphereCount], boxes[pair.first - sphereCount], data);
        }
    }
}

namespace {

// The world's up: against the pull on the body, or none when nothing pulls it.
bool upward(const RigidBody& body, float3& up) {
    // Without acceleration there is no direction to normalise, and up is left unset.
    if (lengthSquared(body.acceleration) == 0.0f)
        return false;
    up = normalize3(-body.acceleration);
    return true;
}

// Whether upper rests on lower: it lies above lower's top and within margin of touching it.
bool restsOn(const CollisionBox& upper, const CollisionBox& lower, float3 up, float margin) {
    // A comparison of bounding spheres comes first, as it is cheaper than the axes below. The
    // centre of upper must also lie above the top of lower, so a neighbour at the side does not
    // count as support.
    const float3 offset = upper.centre() - lower.centre();
    const float reach = length(upper.halfSize) + length(lower.halfSize) + margin;
    if (lengthSquared(offset) > reach * reach || dot(offset, up) <= projectedRadius(lower, up))
        return false;
    // Uses the face axes of both boxes and no edge pairs, so boxes that just an edge axis would
    // part still count as resting.
    for (int k = 0; k < 3; ++k)
        for (const float3 axis : {upper.axis(k), lower.axis(k)})
            if (std::abs(dot(offset, axis)) >
                projectedRadius(upper, axis) + projectedRadius(lower, axis) + margin)
                return false;
    return true;
}

bool supported(const CollisionWorld& world, const CollisionBox& box, float3 up, float margin) {
    // 0.7 is roughly the cosine of 45 degrees: a steeper plane does not hold a box up.
    for (const CollisionPlane& plane : world.halfSpaces)
        if (dot(plane.normal, up) > 0.7f && reachesPlane(box, plane, margin))
            return true;
    for (const CollisionBox& other : world.boxColliders)
        if (&other != &box && restsOn(box, other, up, margin))
            return true;
    return false;
}

// Whether box lies above mover and no further to the side than their sizes and a unit of
// slack: where it may have rested on mover, which has just moved away from under it.
bool aboveMover(const CollisionBox& box, const CollisionBox& mover, float3 up) {
    // Splits the offset into height along up and the remainder, which is the sideways distance
    // compared with reach.
    const float3 offset = box.centre() - mover.centre();
    const float height = dot(offset, up);
    if (height <= 0.0f)
        return false;
    const float reach = length(box.halfSize) + length(mover.halfSize) + 1.0f;
    return lengthSquared(offset - up * height) <= reach * reach;
}

// Boxes are stacked slightly apart, so a sleeping box whose support is knocked away touches
// nothing that could wake it. A sleeping box above a box that moves in earnest is woken when
// nothing lies beneath it within supportMargin any more.
void wakeUnsupportedBoxes(CollisionWorld& world) {
    constexpr float supportMargin = 0.05f;
    // Static, so its memory is kept between calls, and per thread, so that worlds stepped on
    // different threads do not share it.
    static thread_local std::vector<const CollisionBox*> movers;
    movers.clear();
    for (const CollisionBox& box : world.boxColliders)
        if (box.body && box.body->isAwake && box.body->motion >= RigidBody::wakeMotion)
            movers.push_back(&box);
    if (movers.empty())
        return;
    for (const CollisionBox& box : world.boxColliders) {
        RigidBody* resting = box.body;
        float3 up;
        if (!resting || resting->isAwake || resting->inverseMass == 0.0f || !upward(*resting, up))
            continue;
        const bool aboveAnyMover =
            std::any_of(movers.begin(), movers.end(),
                        [&](const CollisionBox* mover) { return aboveMover(box, *mover, up); });
        // A box resting on the one woken here still counts as supported, because support is judged
        // by position. It can follow in a later pass, once the lower box has moved away.
        if (aboveAnyMover && !supported(world, box, up, supportMargin))
            resting->setAwake(true);
    }
}

} // namespace

// Runs detection and response once. The poses must be refreshed first, since bounds and narrow
// tests read the colliders' transforms and not their bodies.
void collisionPass(CollisionWorld& world, float dt) {
    refreshColliderPoses(world);
    detectContacts(world);
    if (world.data.contactCount > 0)
        world.resolver.resolveContacts(world.data.contactArray, world.data.contactCount, dt);
    wakeUnsupportedBoxes(world);
    // Saved before clearContacts sets the count back to zero.
    world.lastContactCount = world.data.contactCount;
    world.clearContacts();
}

} // namespace Vantor
