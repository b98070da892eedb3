/*
 * Builds a skinned human figure from capped elliptical tubes and makes a looping walk for its
 * skeleton. buildHumanFigure scales the joints, then sends each part through appendPart: profile
 * lays out a stack of rings, appendRings turns them into bound vertices, and appendTriangles adds
 * indices and normals. Tangents come last because they need finished normals and texture
 * coordinates. walkClip works from the scaled skeleton and asks walkPose for each bone's pose at
 * each key. The Bone values index the skeleton, the vertex bindings and the clip's tracks alike.
 */
#include "human_figure.h"

#include <numbers>

namespace AssetGen {

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// The values are indices into the table in skeletonInMetres, so both must keep the same order.
// Each limb's bones also run outward from the body, which partsInMetres relies on when it uses arm
// + 1 for the forearm or leg + 2 for the foot.
enum Bone {
    Hips,
    Spine,
    Chest,
    Neck,
    Head,
    LeftClavicle,
    LeftUpperArm,
    LeftForearm,
    LeftHand,
    RightClavicle,
    RightUpperArm,
    RightForearm,
    RightHand,
    LeftThigh,
    LeftShin,
    LeftFoot,
    LeftToe,
    RightThigh,
    RightShin,
    RightFoot,
    RightToe,
};

// Positions are in model space; walkClip subtracts the parent's position to get local offsets.
// Left is +x.
std::vector<Joint> skeletonInMetres() {
    return {
        {"hips", -1, {0, 0.98f, 0}},
        {"spine", Hips, {0, 1.10f, 0}},
        {"chest", Spine, {0, 1.30f, 0}},
        {"neck", Chest, {0, 1.50f, 0}},
        {"head", Neck, {0, 1.60f, 0}},
        {"clavicle_l", Chest, {0.05f, 1.45f, 0}},
        {"upperarm_l", LeftClavicle, {0.20f, 1.44f, 0}},
        {"forearm_l", LeftUpperArm, {0.22f, 1.16f, 0}},
        {"hand_l", LeftForearm, {0.23f, 0.90f, 0}},
        {"clavicle_r", Chest, {-0.05f, 1.45f, 0}},
        {"upperarm_r", RightClavicle, {-0.20f, 1.44f, 0}},
        {"forearm_r", RightUpperArm, {-0.22f, 1.16f, 0}},
        {"hand_r", RightForearm, {-0.23f, 0.90f, 0}},
        {"thigh_l", Hips, {0.10f, 0.94f, 0}},
        {"shin_l", LeftThigh, {0.10f, 0.52f, 0}},
        {"foot_l", LeftShin, {0.10f, 0.09f, 0}},
        {"toe_l", LeftFoot, {0.10f, 0.03f, -0.12f}},
        {"thigh_r", Hips, {-0.10f, 0.94f, 0}},
        {"shin_r", RightThigh, {-0.10f, 0.52f, 0}},
        {"foot_r", RightShin, {-0.10f, 0.09f, 0}},
        {"toe_r", RightFoot, {-0.10f, 0.03f, -0.12f}},
    };
}

// A body part: a tube from a to b with elliptical sections (radius across, radius in depth)
// closed by rounded caps, bound to `bone` and blending into `blendBone` near a.
struct Part {
    int bone;
    int blendBone; // -1: no blending
    Vec3 a, b;
    // For an upright part depth lies along z; for the feet, whose tubes run toward -z, it is the
    // height.
    float across[2], depth[2]; // radii at a and at b
    bool skin;
};

std::vector<Part> partsInMetres() {
    std::vector<Part> parts = {
        {Hips, -1, {0, 0.86f, 0}, {0, 1.08f, 0}, {0.16f, 0.15f}, {0.11f, 0.10f}, false},
        {Spine, Hips, {0, 1.06f, 0}, {0, 1.30f, 0}, {0.14f, 0.16f}, {0.10f, 0.11f}, false},
        {Chest, Spine, {0, 1.26f, 0}, {0, 1.46f, 0}, {0.18f, 0.17f}, {0.12f, 0.11f}, false},
        {Neck, Chest, {0, 1.48f, 0}, {0, 1.60f, 0}, {0.05f, 0.05f}, {0.05f, 0.05f}, false},
        // The head runs from its top down, so v = 0 is its crown.
        {Head,
         Neck,
         {0, 1.73f, -0.01f},
         {0, 1.67f, -0.01f},
         {0.085f, 0.08f},
         {0.095f, 0.09f},
         true},
    };
    for (int side = 0; side < 2; ++side) {
        const float s = side == 0 ? 1.0f : -1.0f;
        const int arm = side == 0 ? LeftUpperArm : RightUpperArm;
        const int leg = side == 0 ? LeftThigh : RightThigh;
        parts.push_back({arm,
                         Chest,
                         {0.20f * s, 1.44f, 0},
                         {0.22f * s, 1.16f, 0},
                         {0.055f, 0.045f},
                         {0.055f, 0.045f},
                         false});
        parts.push_back({arm + 1,
                         arm,
                         {0.22f * s, 1.16f, 0},
                         {0.23f * s, 0.92f, 0},
                         {0.045f, 0.035f},
                         {0.045f, 0.035f},
                         false});
        parts.push_back({arm + 2,
                         arm + 1,
                         {0.23f * s, 0.89f, 0},
                         {0.235f * s, 0.77f, -0.01f},
                         {0.025f, 0.02f},
                         {0.045f, 0.035f},
                         true});
        parts.push_back({leg,
                         Hips,
                         {0.10f * s, 0.94f, 0},
                         {0.10f * s, 0.52f, 0},
                         {0.085f, 0.06f},
                         {0.085f, 0.06f},
                         false});
        parts.push_back({leg + 1,
                         leg,
                         {0.10f * s, 0.52f, 0},
                         {0.10f * s, 0.10f, 0},
                         {0.058f, 0.042f},
                         {0.058f, 0.042f},
                         false});
        parts.push_back({leg + 2,
                         leg + 1,
                         {0.10f * s, 0.05f, 0.06f},
                         {0.10f * s, 0.045f, -0.15f},
                         {0.045f, 0.05f},
                         {0.04f, 0.04f},
                         false});
    }
    return parts;
}

// A part has 5 + 5 + 5 = 15 rings: each cap has capRings + 1, and the stretch between them adds
// straightRings - 1.
constexpr int sides = 16, straightRings = 6, capRings = 4;

struct Ring {
    Vec3 centre;
    float scale; // of the section radii
    float v;
    float along; // 0 at a, 1 at b, for the bone blend
};

// Works in metres, so the figure's scale does not change the texture mapping. The caps add length
// beyond a and b: the head starts at y = 1.73 and its cap is 0.5 * (0.085 + 0.095) = 0.09 high,
// which puts the crown at 1.82. a and b must differ, or the axis has no direction.
std::vector<Ring> profile(const Part& part) {
    const Vec3 axis = part.b - part.a;
    const Vec3 d = normalize(axis);
    const float capStart = 0.5f * (part.across[0] + part.depth[0]);
    const float capEnd = 0.5f * (part.across[1] + part.depth[1]);
    std::vector<Ring> rings;
    for (int k = 0; k <= capRings; ++k) { // rounded cap at a, from its pole
        const float angle = 0.5f * pi * static_cast<float>(k) / capRings;
        rings.push_back({part.a - d * (capStart * std::cos(angle)), std::sin(angle), 0, 0});
    }
    // The full sections at a and b already belong to the caps, so t runs from 1/6 to 5/6.
    for (int k = 1; k < straightRings; ++k) {
        const float t = static_cast<float>(k) / straightRings;
        rings.push_back({part.a + axis * t, 1.0f, 0, t});
    }
    for (int k = capRings; k >= 0; --k) { // rounded cap at b, ending in its pole
        const float angle = 0.5f * pi * static_cast<float>(k) / capRings;
        rings.push_back({part.b + d * (capEnd * std::cos(angle)), std::sin(angle), 0, 1});
    }
    // v follows the distance along the axis. The extra 0.01 per step gives more texture to the
    // rings near a pole, whose centres lie close together while their radius changes fast. Both
    // loops add the same terms in the same order, so the last ring gets v = 1.
    float total = 0.0f;
    for (size_t r = 1; r < rings.size(); ++r)
        total += length(rings[r].centre - rings[r - 1].centre) + 0.01f;
    float run = 0.0f;
    for (size_t r = 1; r < rings.size(); ++r) {
        run += length(rings[r].centre - rings[r - 1].centre) + 0.01f;
        rings[r].v = run / total;
    }
    return rings;
}

// Two directions across the tube's axis: e1 across the body (x) unless the axis runs along x.
void crossAxes(Vec3 d, Vec3& e1, Vec3& e2) {
    // A reference nearly parallel to d would leave almost nothing once its part along d is
    // removed. Because e2 is cross(d, e1), the ring angle turns the same way about d whichever way
    // a part runs, so the fixed triangle order in appendTriangles faces outward.
    const Vec3 reference = std::abs(d.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
    e1 = normalize(reference - d * dot(d, reference));
    e2 = cross(d, e1);
}

// The parent's share starts at one half on the cap at a and reaches zero at a quarter of the
// length. The cap gets 0.5, the ring at 1/6 gets 0.5 * (1 - 0.667) = 0.167, and the ring at 1/3
// follows its own bone alone.
void bindToBones(Vertex& vertex, const Part& part, float along) {
    constexpr float blendLength = 0.25f;
    vertex.bones[0] = static_cast<uint32_t>(part.bone);
    if (part.blendBone < 0 || along >= blendLength)
        return;
    const float parentWeight = 0.5f * (1.0f - along / blendLength);
    vertex.weights[0] = 1.0f - parentWeight;
    vertex.weights[1] = parentWeight;
    vertex.bones[1] = static_cast<uint32_t>(part.blendBone);
}

constexpr size_t ringStride = sides + 1; // the seam column is doubled for its texture u

void appendRings(Mesh& mesh, const Part& part, const std::vector<Ring>& rings, float scale) {
    Vec3 e1, e2;
    crossAxes(normalize(part.b - part.a), e1, e2);
    for (const Ring& ring : rings) {
        const float across = part.across[0] + (part.across[1] - part.across[0]) * ring.along;
        const float depth = part.depth[0] + (part.depth[1] - part.depth[0]) * ring.along;
        for (int j = 0; j <= sides; ++j) {
            // The seam's two columns share exact positions: j == sides uses angle 0.
            const float theta = 2.0f * pi * static_cast<float>(j % sides) / sides;
            Vertex vertex;
            vertex.position = (ring.centre + e1 * (across * ring.scale * std::cos(theta)) +
                               e2 * (depth * ring.scale * std::sin(theta))) *
                              scale;
            // j is not wrapped here: the second seam column needs u = 1, or the last quad would
            // run backward through the whole texture.
            vertex.u = static_cast<float>(j) / sides;
            vertex.v = ring.v;
            bindToBones(vertex, part, ring.along);
            mesh.vertices.push_back(vertex);
        }
    }
}

// Two triangles per quad between neighbouring rings (none where a ring has collapsed to its
// pole), and smooth normals: area-weighted face normals summed per distinct position, so the
// seam's doubled column and the poles shade as one.
void appendTriangles(Mesh& mesh, const std::vector<Ring>& rings, uint32_t first) {
    // index counts the 17 stored columns, slot the 16 distinct positions. In ring 2, column 16 is
    // vertex first + 50 but slot 32, the one column 0 uses.
    const auto index = [&](size_t ring, int j) {
        return first + static_cast<uint32_t>(ring * ringStride + j);
    };
    const auto slot = [&](size_t ring, int j) {
        return rings[ring].scale == 0.0f ? ring * sides : ring * sides + j % sides;
    };
    std::vector<Vec3> sums(rings.size() * sides);
    for (size_t r = 0; r + 1 < rings.size(); ++r) {
        for (int j = 0; j < sides; ++j) {
            const uint32_t quad[4] = {index(r, j), index(r, j + 1), index(r + 1, j),
                                      index(r + 1, j + 1)};
            const size_t slots[4] = {slot(r, j), slot(r, j + 1), slot(r + 1, j),
                                     slot(r + 1, j + 1)};
            const int triangles[2][3] = {{0, 1, 2}, {2, 1, 3}};
            for (const auto& t : triangles) {
                const Vec3 a = mesh.vertices[quad[t[0]]].position;
                // Left unnormalised: its length is twice the triangle's area, which supplies the
                // weighting.
                const Vec3 n = cross(mesh.vertices[quad[t[1]]].position - a,
                                     mesh.vertices[quad[t[2]]].position - a);
                // At a pole two corners coincide, so one triangle of each quad there has no area
                // and is dropped.
                if (length(n) < 1e-12f)
                    continue;
                for (int k : t) {
                    mesh.indices.push_back(quad[k]);
                    sums[slots[k]] = sums[slots[k]] + n;
                }
            }
        }
    }
    // Must wait for the whole triangle loop, since a ring collects normals from the bands on both
    // sides of it.
    for (size_t r = 0; r < rings.size(); ++r)
        for (int j = 0; j <= sides; ++j)
            mesh.vertices[index(r, j)].normal = normalize(sums[slot(r, j)]);
}

void appendPart(Mesh& mesh, const Part& part, float scale) {
    const std::vector<Ring> rings = profile(part);
    // Taken before appendRings grows the array: several parts share one mesh, and the indices need
    // this part's start.
    const uint32_t first = static_cast<uint32_t>(mesh.vertices.size());
    appendRings(mesh, part, rings, scale);
    appendTriangles(mesh, rings, first);
}

float sine(float phase) {
    return std::sin(2.0f * pi * phase);
}

// axis must have unit length. A turn of 25 degrees about x gives (0.216, 0, 0, 0.976), from the
// half angle of 12.5 degrees.
void setAxisRotation(Keyframe& key, Vec3 axis, float angle) {
    const float s = std::sin(0.5f * angle);
    key.rotation[0] = axis.x * s;
    key.rotation[1] = axis.y * s;
    key.rotation[2] = axis.z * s;
    key.rotation[3] = std::cos(0.5f * angle);
}

constexpr float degrees = pi / 180.0f;

// The bone's local pose at phase p of the stride (0 ... 1). Positive angles about +x swing a
// hanging limb forward (toward -z).
void walkPose(int bone, float p, float scale, Keyframe& key) {
    const Vec3 xAxis{1, 0, 0}, yAxis{0, 1, 0};
    // The right leg and arm use the left side's formulas with the sine negated, which equals a
    // shift of half a stride. Each upper arm swings against the thigh on its own side.
    switch (bone) {
    case Hips:
        // Two bobs per stride: highest at p = 0, lowest at p = 0.25, where the thighs are farthest
        // apart. The translation already holds the scaled bind offset, so the bob is scaled too.
        key.translation.y += 0.02f * scale * std::cos(4.0f * pi * p);
        setAxisRotation(key, yAxis, 5.0f * degrees * sine(p));
        break;
    case Spine:
        // Spine and chest turn against the hips: at p = 0.25 the hips are at 5 degrees and the
        // chest ends at 5 - 3 - 4 = -2.
        setAxisRotation(key, yAxis, -3.0f * degrees * sine(p));
        break;
    case Chest:
        setAxisRotation(key, yAxis, -4.0f * degrees * sine(p));
        break;
    case LeftThigh:
        setAxisRotation(key, xAxis, 25.0f * degrees * sine(p));
        break;
    case RightThigh:
        setAxisRotation(key, xAxis, -25.0f * degrees * sine(p));
        break;
    case LeftShin:
        // The bracket runs from 10 to 35 degrees and the sign is negative, so the knee stays bent
        // backward throughout the stride.
        setAxisRotation(key, xAxis, -(10.0f + 25.0f * (0.5f + 0.5f * sine(p + 0.2f))) * degrees);
        break;
    case RightShin:
        setAxisRotation(key, xAxis, -(10.0f + 25.0f * (0.5f - 0.5f * sine(p + 0.2f))) * degrees);
        break;
    case LeftFoot:
        setAxisRotation(key, xAxis, 10.0f * degrees * sine(p + 0.1f));
        break;
    case RightFoot:
        setAxisRotation(key, xAxis, -10.0f * degrees * sine(p + 0.1f));
        break;
    case LeftUpperArm:
        setAxisRotation(key, xAxis, -20.0f * degrees * sine(p));
        break;
    case RightUpperArm:
        setAxisRotation(key, xAxis, 20.0f * degrees * sine(p));
        break;
    case LeftForearm:
    case RightForearm:
        setAxisRotation(key, xAxis, 15.0f * degrees);
        break;
    default:
        break;
    }
}

} // namespace

HumanFigure buildHumanFigure(float scale) {
    HumanFigure figure;
    figure.scale = scale;
    figure.skeleton = skeletonInMetres();
    // Joints and parts must get the same scale, or the meshes would no longer fit the skeleton.
    for (Joint& joint : figure.skeleton)
        joint.position = joint.position * scale;
    figure.uniform.name = "uniform";
    figure.skin.name = "skin";
    for (const Part& part : partsInMetres())
        appendPart(part.skin ? figure.skin : figure.uniform, part, scale);
    computeTangents(figure.uniform);
    computeTangents(figure.skin);
    return figure;
}

Clip walkClip(const HumanFigure& figure) {
    const std::vector<Joint>& skeleton = figure.skeleton;
    constexpr int steps = 8;
    constexpr float duration = 1.0f;
    Clip clip(skeleton.size());
    for (size_t bone = 0; bone < skeleton.size(); ++bone) {
        const Joint& joint = skeleton[bone];
        const Vec3 offset =
            joint.parent < 0 ? joint.position : joint.position - skeleton[joint.parent].position;
        for (int k = 0; k <= steps; ++k) {
            Keyframe key;
            key.time = duration * static_cast<float>(k) / steps;
            key.translation = offset;
            // k % steps gives the last key exactly the first key's phase. A phase of 1 would leave
            // rounding differences in the sines where the loop closes.
            walkPose(static_cast<int>(bone), static_cast<float>(k % steps) / steps, figure.scale,
                     key);
            clip[bone].push_back(key);
        }
    }
    return clip;
}

} // namespace AssetGen
