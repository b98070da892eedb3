/*
 * Parses the text model format in one forward pass and then makes the result consistent. A Reader
 * pulls labels and values through one Extractor, whose lasting failure state lets a whole record
 * be read before a single check. A failure in the header or in any section before the clips
 * replaces the result with an empty refusal, while a failure among the clips only truncates it.
 * The repairs come last and rely on the bone count and hierarchy having been accepted.
 */
#include "assets/m3d_reader.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <locale>
#include <sstream>

namespace Vantor {

namespace {

// Vectors are reserved up to this many records ahead; past it they grow as records arrive, so
// a count the data does not back costs nothing.
constexpr uint32_t reserveLimit = 4096;

// Formatted extraction: once anything fails, every later read fails too and yields zero.
class Extractor {
public:
    explicit Extractor(std::istream& in) : in(in) {}

    // Reaching the end is not a failure by itself: a last number with no newline after it sets the
    // end flag but was still read.
    bool good() const { return !in.fail(); }
    bool atEnd() const { return in.eof(); }
    // Skips one whitespace-delimited token without looking at its text. Labels therefore count
    // only by position, and one call too many or too few shifts every later read.
    void label() { in >> scratch; }
    void text(std::string& out) { in >> out; }
    template <typename T> T value() {
        // A stream that has already failed leaves its target untouched, so the zero of a failed
        // read comes from this initialiser.
        T v{};
        in >> v;
        return v;
    }
    float3 vector3() {
        float3 v;
        in >> v.x >> v.y >> v.z;
        return v;
    }
    float4 vector4() {
        float4 v;
        in >> v.x >> v.y >> v.z >> v.w;
        return v;
    }

private:
    std::istream& in;
    std::string scratch;
};

struct Header {
    uint32_t materialCount = 0, vertexCount = 0, triangleCount = 0, boneCount = 0, clipCount = 0;
};

bool readHeader(Extractor& x, Header& h) {
    x.label();
    // The comma operator runs left to right, so the label is consumed before its value is read.
    x.label(), h.materialCount = x.value<uint32_t>();
    x.label(), h.vertexCount = x.value<uint32_t>();
    x.label(), h.triangleCount = x.value<uint32_t>();
    x.label(), h.boneCount = x.value<uint32_t>();
    x.label(), h.clipCount = x.value<uint32_t>();
    return x.good();
}

M3dMaterial readMaterial(Extractor& x) {
    M3dMaterial m;
    x.label(), x.vector3(); // the first colour is overwritten by the second
    x.label();
    const float3 second = x.vector3();
    x.label();
    const float3 third = x.vector3();
    x.label();
    const float single = x.value<float>();
    m.row0 = {second.x, second.y, second.z, 1.0f};
    m.row1 = {third.x, third.y, third.z, single};
    x.label(), m.ignoredColour = x.vector3();
    // Unused, yet it must parse: bool extraction takes 0 or 1, and anything else fails the
    // materials section.
    x.label(), m.ignoredFlag = x.value<bool>();
    x.label(), x.text(m.ignoredName);
    // A name is a single token, so it cannot contain spaces.
    x.label(), x.text(m.diffuseMap);
    x.label(), x.text(m.normalMap);
    return m;
}

// The raw subset: face ranges are turned into index ranges once the triangles are known.
struct FileSubset {
    uint32_t id, vertexStart, vertexCount, faceStart, faceCount;
};

FileSubset readSubset(Extractor& x) {
    FileSubset s{};
    x.label(), s.id = x.value<uint32_t>();
    x.label(), s.vertexStart = x.value<uint32_t>();
    x.label(), s.vertexCount = x.value<uint32_t>();
    x.label(), s.faceStart = x.value<uint32_t>();
    x.label(), s.faceCount = x.value<uint32_t>();
    return s;
}

Pos1Norm1Tex1Tan1Skinned_Vertex readVertex(Extractor& x) {
    Pos1Norm1Tex1Tan1Skinned_Vertex v;
    x.label(), v.position = x.vector3();
    x.label(), v.tangent = x.vector4();
    x.label(), v.normal = x.vector3();
    // Separate comma operands fix the order, first x and then y.
    x.label(), v.texCoord.x = x.value<float>(), v.texCoord.y = x.value<float>();
    x.label(), v.weights = x.vector3();
    x.value<float>(); // the fourth weight: implied by the other three, so dropped
    x.label();
    for (uint8_t& index : v.boneIndices) // each index keeps its low eight bits
        index = static_cast<uint8_t>(static_cast<uint32_t>(x.value<int32_t>()));
    return v;
}

// The file writes a row-vector 4 x 4 matrix row by row, three columns at a time with the
// fourth column in the label positions; the engine stores its transpose's first three rows.
Matrix3x4 readBoneOffset(Extractor& x) {
    // Seventeen tokens make up one matrix: a name and sixteen values. The first label call takes
    // the name, the next three take the fourth column of the row before, and the call after the
    // loop takes that of the last row.
    float file[4][3];
    for (auto& row : file) {
        x.label();
        for (float& value : row)
            value = x.value<float>();
    }
    x.label();
    // Swapping r and c transposes: the translation in the file's fourth row, file[3][0..2], ends
    // up in the fourth column, m[0..2][3].
    Matrix3x4 offset;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            offset.m[r][c] = file[c][r];
    return offset;
}

M3dKeyframe readKeyframe(Extractor& x) {
    M3dKeyframe key;
    x.label(), key.time = x.value<float>();
    x.label(), key.translation = x.vector3();
    x.label(), key.scale = x.vector3();
    x.label(), key.rotation = x.vector4();
    return key;
}

// Reads `count` records with read(x) into out, stopping at the first one that fails.
template <typename T, typename Read>
bool readRecords(Extractor& x, uint32_t count, std::vector<T>& out, Read read) {
    out.reserve(std::min(count, reserveLimit));
    for (uint32_t i = 0; i < count; ++i) {
        T record = read(x);
        // Checked after the read, so a half-read record is dropped while those before it stay in
        // out. A count of 0 succeeds with nothing added.
        if (!x.good())
            return false;
        out.push_back(std::move(record));
    }
    return true;
}

bool readTrack(Extractor& x, M3dBoneAnimation& track) {
    x.label(), x.label();
    // Zero keyframes are allowed here; repairTracks fills such a track later.
    const uint32_t keyCount = x.value<uint32_t>();
    x.label();
    if (!x.good() || !readRecords(x, keyCount, track, readKeyframe))
        return false;
    // The closing token is required too, so data ending just before it makes the track, and with
    // it the clip, incomplete.
    x.label();
    return x.good();
}

bool readClip(Extractor& x, uint32_t boneCount, std::string& name, M3dAnimationClip& clip) {
    x.label(), x.text(name), x.label();
    // The clip carries no bone count of its own. Sizing it from the header keeps track i matched
    // to bone i of parents and boneOffsets.
    clip.resize(boneCount);
    for (M3dBoneAnimation& track : clip)
        if (!readTrack(x, track))
            return false;
    x.label();
    return x.good();
}

// ---- Checks and repairs once everything is read -------------------------------------------

std::string hierarchyProblem(const std::vector<int32_t>& parents) {
    // Requiring each parent to come earlier rules out cycles in one pass and keeps every parent
    // usable as an index. Parents -1, 0, 0, 2 pass; -1, 2, 0 stops at bone 1, whose parent 2 comes
    // later.
    for (size_t i = 0; i < parents.size(); ++i) {
        const int32_t parent = parents[i];
        const bool valid = i == 0 ? parent == -1 : parent >= 0 && static_cast<size_t>(parent) < i;
        if (!valid)
            return "bone " + std::to_string(i) + " has parent " + std::to_string(parent) +
                   (i == 0 ? ", but bone 0 must be the root" : ", which is not an earlier bone");
    }
    return {};
}

// Index 0 is a valid replacement because read() has refused an empty skeleton. Each index counts
// separately, so one vertex can add more than one repair.
void repairBoneIndices(M3dModel& model, M3dRepairs& repairs) {
    const size_t bones = model.animationData.parents.size();
    for (auto& vertex : model.vertices) {
        for (uint8_t& index : vertex.boneIndices) {
            if (index >= bones) {
                index = 0;
                ++repairs.boneIndices;
            }
        }
    }
}

void repairTriangles(M3dModel& model, M3dRepairs& repairs) {
    // Even (0, 0, 0) needs a vertex 0, so without vertices the triangles are removed instead of
    // flattened.
    if (model.vertices.empty()) { // nothing a triangle could name
        repairs.triangles += static_cast<uint32_t>(model.indices.size() / 3);
        model.indices.clear();
        return;
    }
    for (size_t t = 0; t + 2 < model.indices.size(); t += 3) {
        uint32_t* corner = &model.indices[t];
        const size_t count = model.vertices.size();
        if (corner[0] >= count || corner[1] >= count || corner[2] >= count) {
            // Three equal corners cover no area, so nothing is drawn. Keeping the triangle in
            // place, rather than erasing it, leaves the face ranges of the subsets pointing at the
            // right triangles.
            corner[0] = corner[1] = corner[2] = 0;
            ++repairs.triangles;
        }
    }
}

// Clamps [start, start + count) into [0, size).
bool clampRange(uint64_t start, uint64_t count, size_t size, uint32_t& outStart,
                uint32_t& outCount) {
    // The start is clamped first so that size - clampedStart cannot wrap below zero. With size
    // 100, start 90 and count 30 give 90 and 10; start 120 and count 5 give 100 and 0. Both report
    // a change.
    const uint64_t clampedStart = std::min<uint64_t>(start, size);
    const uint64_t clampedCount = std::min<uint64_t>(count, size - clampedStart);
    outStart = static_cast<uint32_t>(clampedStart);
    outCount = static_cast<uint32_t>(clampedCount);
    return clampedStart != start || clampedCount != count;
}

std::vector<M3dSubset> subsetsFrom(const std::vector<FileSubset>& file, const M3dModel& model,
                                   M3dRepairs& repairs) {
    std::vector<M3dSubset> subsets;
    for (const FileSubset& f : file) {
        M3dSubset s;
        s.subsetId = f.id;
        // Both results are stored before being combined, because each call also fills part of s;
        // joining the calls with || would skip the second whenever the first had clamped.
        const bool vertices = clampRange(f.vertexStart, f.vertexCount, model.vertices.size(),
                                         s.baseVertex, s.vertexCount);
        // Faces become indices, three each: faces 10 to 13 are start 30, count 12. The product is
        // taken in 64 bits, since three times a large 32-bit face number would wrap.
        const bool indices = clampRange(uint64_t{f.faceStart} * 3, uint64_t{f.faceCount} * 3,
                                        model.indices.size(), s.startIndex, s.indexCount);
        if (vertices || indices)
            ++repairs.subsets;
        subsets.push_back(s);
    }
    return subsets;
}

// Treats both matrices as having a fourth row (0, 0, 0, 1), so a's own translation enters only
// column 3. The product applies b first and then a.
Matrix3x4 multiply(const Matrix3x4& a, const Matrix3x4& b) {
    Matrix3x4 out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = c == 3 ? a.m[r][3] : 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += a.m[r][k] * b.m[k][c];
            out.m[r][c] = sum;
        }
    }
    return out;
}

// Expands along the first row of the left 3 x 3 part; the translation column has no influence.
float determinant3(const Matrix3x4& a) {
    return a.m[0][0] * (a.m[1][1] * a.m[2][2] - a.m[1][2] * a.m[2][1]) -
           a.m[0][1] * (a.m[1][0] * a.m[2][2] - a.m[1][2] * a.m[2][0]) +
           a.m[0][2] * (a.m[1][0] * a.m[2][1] - a.m[1][1] * a.m[2][0]);
}

bool invertAffine(const Matrix3x4& a, Matrix3x4& out) {
    const float det = determinant3(a);
    // The finite test is needed because a NaN compares false with the limit and would pass it. On
    // failure out is left unwritten.
    if (!std::isfinite(det) || std::abs(det) < 1e-12f)
        return false;
    const float inv = 1.0f / det;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) { // cofactor transpose
            // The cyclic indices supply the cofactor signs by themselves. For r = 0, c = 1 they
            // give m[2][1] * m[0][2] - m[2][2] * m[0][1], already negated.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            out.m[r][c] = (a.m[r1][c1] * a.m[r2][c2] - a.m[r1][c2] * a.m[r2][c1]) * inv;
        }
    }
    // Needs the finished 3 x 3 inverse above. A scale of 2 with a translation of 6 inverts to a
    // scale of 0.5 and a translation of -3.
    for (int r = 0; r < 3; ++r)
        out.m[r][3] =
            -(out.m[r][0] * a.m[0][3] + out.m[r][1] * a.m[1][3] + out.m[r][2] * a.m[2][3]);
    return true;
}

float4 quaternionFromRotation(const float (&r)[3][3]) {
    // Each branch solves for one quaternion component first, with s four times that component, and
    // divides the others by s. Choosing by trace and then by largest diagonal entry keeps s at 2
    // or more for a true rotation. The identity has trace 3, so s = 4 and w = 1; a half turn about
    // x has trace -1 and takes the second branch with x = 1.
    const float trace = r[0][0] + r[1][1] + r[2][2];
    float4 q;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(r[2][1] - r[1][2]) / s, (r[0][2] - r[2][0]) / s, (r[1][0] - r[0][1]) / s, 0.25f * s};
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const float s = std::sqrt(1.0f + r[0][0] - r[1][1] - r[2][2]) * 2.0f;
        q = {0.25f * s, (r[0][1] + r[1][0]) / s, (r[0][2] + r[2][0]) / s, (r[2][1] - r[1][2]) / s};
    } else if (r[1][1] > r[2][2]) {
        const float s = std::sqrt(1.0f + r[1][1] - r[0][0] - r[2][2]) * 2.0f;
        q = {(r[0][1] + r[1][0]) / s, 0.25f * s, (r[1][2] + r[2][1]) / s, (r[0][2] - r[2][0]) / s};
    } else {
        const float s = std::sqrt(1.0f + r[2][2] - r[0][0] - r[1][1]) * 2.0f;
        q = {(r[0][2] + r[2][0]) / s, (r[1][2] + r[2][1]) / s, 0.25f * s, (r[1][0] - r[0][1]) / s};
    }
    return q;
}

M3dKeyframe restKeyframe() {
    M3dKeyframe key;
    key.scale = {1.0f, 1.0f, 1.0f};
    key.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    return key;
}

// The keyframe that holds a bone in its bind pose: its local transform is the parent's offset
// times the inverse of its own. A transform that cannot be split into scale, rotation and
// translation gives the rest keyframe (no scale, rotation or translation).
M3dKeyframe bindPoseKeyframe(const M3dAnimationData& data, size_t bone) {
    Matrix3x4 toModel;
    // Offsets lead from model space to bone space, so the inverse leads from the bone back to the
    // model.
    if (!invertAffine(data.boneOffsets[bone], toModel))
        return restKeyframe();
    const int32_t parent = data.parents[bone];
    // Going from bone to model and then into the parent's space gives the local transform. For
    // unrotated bones at x = 5 and parent x = 2, toModel moves by 5 and the parent's offset by -2,
    // leaving 3.
    const Matrix3x4 local = parent < 0 ? toModel : multiply(data.boneOffsets[parent], toModel);
    // The inversion tested only this bone's offset; the parent's may still be singular. A nonzero
    // determinant also means that no column has zero length, which the division by scale[c] needs.
    const float det = determinant3(local);
    if (!std::isfinite(det) || std::abs(det) < 1e-12f)
        return restKeyframe();
    M3dKeyframe key;
    key.translation = {local.m[0][3], local.m[1][3], local.m[2][3]};
    float scale[3], rotation[3][3];
    for (int c = 0; c < 3; ++c)
        scale[c] = std::sqrt(local.m[0][c] * local.m[0][c] + local.m[1][c] * local.m[1][c] +
                             local.m[2][c] * local.m[2][c]);
    // A quaternion cannot express a mirror, so one factor takes the sign. For a diagonal of (1,
    // -1, 1) the scale becomes (-1, 1, 1) and the rotation a half turn about z.
    if (det < 0.0f) // a mirror: carried by the first scale factor
        scale[0] = -scale[0];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rotation[r][c] = local.m[r][c] / scale[c];
    key.scale = {scale[0], scale[1], scale[2]};
    key.rotation = quaternionFromRotation(rotation);
    return key;
}

// Afterwards every track of the kept clips has at least one keyframe. It relies on
// hierarchyProblem having accepted the parents, since bindPoseKeyframe uses them as indices.
void repairTracks(M3dAnimationData& data, M3dRepairs& repairs) {
    for (auto& [name, clip] : data.clips) {
        for (size_t bone = 0; bone < clip.size(); ++bone) {
            if (clip[bone].empty()) {
                clip[bone].push_back(bindPoseKeyframe(data, bone));
                ++repairs.emptyTracks;
            }
        }
    }
}

// Serves one read: the helpers share x and build up the member result, which read() finally moves
// out.
class Reader {
public:
    explicit Reader(std::istream& in) : x(in) {}

    M3dReadResult read() {
        Header h;
        if (!readHeader(x, h))
            return refuse("the header is incomplete");
        // The lower bound guarantees the root that repaired indices fall back on; the upper one
        // keeps the skeleton within the skinned constant buffers.
        if (h.boneCount == 0 || h.boneCount > maxSkeletonBones)
            return refuse("bone count " + std::to_string(h.boneCount) + " is outside 1 to " +
                          std::to_string(maxSkeletonBones));
        M3dModel& model = result.model;
        M3dAnimationData& animation = model.animationData;
        std::vector<FileSubset> fileSubsets;
        // The calls follow the order of the data, and || stops at the first failure, when result
        // already holds the refusal. Materials and subsets share one count, which pairs them by
        // position.
        if (!section(h.materialCount, model.materials, readMaterial, "materials") ||
            !section(h.materialCount, fileSubsets, readSubset, "subsets") ||
            !section(h.vertexCount, model.vertices, readVertex, "vertices") ||
            !triangles(h.triangleCount) ||
            !section(h.boneCount, animation.boneOffsets, readBoneOffset, "bone offsets") ||
            !section(h.boneCount, animation.parents, readParent, "bone hierarchy"))
            return std::move(result);
        if (const std::string problem = hierarchyProblem(animation.parents); !problem.empty())
            return refuse(problem);
        // Returns nothing to test: a failure here only marks the result Truncated, and the repairs
        // still run on what was kept.
        clips(h.clipCount, h.boneCount);

        repairBoneIndices(model, result.repairs);
        repairTriangles(model, result.repairs);
        // Must follow repairTriangles, which may empty the indices that these ranges are clamped
        // to.
        model.subsets = subsetsFrom(fileSubsets, model, result.repairs);
        repairTracks(animation, result.repairs);
        return std::move(result);
    }

private:
    static int32_t readParent(Extractor& x) {
        x.label();
        return x.value<int32_t>();
    }

    M3dReadResult refuse(std::string problem) {
        // Starts from a fresh result, so assigning it to the member discards whatever was partly
        // read.
        M3dReadResult refused;
        refused.status = M3dStatus::Refused;
        refused.problem = std::move(problem);
        return refused;
    }

    std::string failure(const char* section) const {
        // Looks at the stream state left by the failed read, so it has to be called before
        // anything else touches the stream.
        return std::string(x.atEnd() ? "the data ends in the " : "unreadable value in the ") +
               section;
    }

    template <typename T, typename Read>
    bool section(uint32_t count, std::vector<T>& out, Read read, const char* name) {
        x.label();
        if (x.good() && readRecords(x, count, out, read))
            return true;
        result = refuse(failure(name));
        return false;
    }

    bool triangles(uint32_t count) {
        std::vector<uint32_t>& indices = result.model.indices;
        x.label();
        indices.reserve(std::min(count, reserveLimit) * size_t{3});
        for (uint32_t t = 0; t < count && x.good(); ++t) {
            // Declarators are initialised in order, so a, b and c keep the file's order, which
            // function arguments would not guarantee.
            const uint32_t a = x.value<uint32_t>(), b = x.value<uint32_t>(),
                           c = x.value<uint32_t>();
            // Appending only whole triangles keeps the index count a multiple of three.
            if (x.good())
                indices.insert(indices.end(), {a, b, c});
        }
        if (x.good())
            return true;
        result = refuse(failure("triangles"));
        return false;
    }

    void clips(uint32_t clipCount, uint32_t boneCount) {
        // Returns before the section label is read, so data without clips may end right after the
        // hierarchy and still be Complete.
        if (clipCount == 0)
            return;
        auto& clips = result.model.animationData.clips;
        x.label();
        for (uint32_t i = 0; i < clipCount; ++i) {
            std::string name;
            M3dAnimationClip clip;
            if (!x.good() || !readClip(x, boneCount, name, clip)) {
                result.status = M3dStatus::Truncated;
                result.problem = failure("animation clips");
                // Counts just the clip being read. With five announced and the data ending in the
                // third, two are kept and this becomes 1.
                ++result.repairs.droppedClips;
                return;
            }
            clips[name] = std::move(clip); // a repeated name replaces the earlier clip
        }
    }

    Extractor x;
    M3dReadResult result;
};

} // namespace

M3dReadResult readM3d(std::istream& in) {
    return Reader(in).read();
}

M3dReadResult readM3dText(std::string_view text) {
    std::istringstream in{std::string(text)};
    // A new stream takes the global locale, which might expect a decimal comma; the classic one
    // reads 0.5 the same everywhere. Callers of readM3d choose the locale of their own stream.
    in.imbue(std::locale::classic());
    return readM3d(in);
}

std::optional<M3dReadResult> readM3dFile(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    in.imbue(std::locale::classic());
    return readM3d(in);
}

} // namespace Vantor
