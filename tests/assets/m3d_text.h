/*
 * Builds the text of a small valid model from plain records and can pass it straight to the
 * reader. A default object describes one material, one subset, three vertices, one triangle, and
 * two bones with a one-second clip, so a test edits only what it is about. The text method walks
 * the records in the fixed order of the format: header counts, then materials, subsets, vertices,
 * triangles, offsets, hierarchy and clips. It checks nothing, so inconsistent records come out as
 * written.
 */
#pragma once

#include "assets/m3d_reader.h"
#include "simulation/matrix.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace Vantor::Testing {

// Writes model files in the text format, with counts taken from the records unless a test
// overrides them, and every label produced by one function so tests can vary label text.
struct M3dText {
    // Values are kept as text and copied unchanged, so a test can put in letters, or extra tokens
    // that take the places of the fields after them.
    struct Material {
        std::string first = "9 9 9", second = "0.5 0.25 0.125", third = "0.03 0.04 0.05";
        std::string single = "0.8", diffuse = "body.dds", normal = "body_n.dds";
    };
    // The face fields count triangles, not indices.
    struct Subset {
        uint32_t id, vertexStart, vertexCount, faceStart, faceCount;
    };
    struct Vertex {
        std::string position = "1 2 3", tangent = "1 0 0 -1", normal = "0 1 0", uv = "0.25 0.75";
        std::string weights = "0.5 0.25 0.125 0.9", bones = "0 1 0 0";
    };
    // The time has no default and must be given; the other fields are at rest unless set.
    struct Key {
        std::string time, translation = "0 0 0", scale = "1 1 1", rotation = "0 0 0 1";
    };
    struct Clip {
        std::string name;
        // One track per bone, in bone order, since the text does not number them.
        std::vector<std::vector<Key>> tracks;
        std::optional<uint32_t> lastTrackKeyCount{}; // overrides the count of the last track
    };

    std::vector<Material> materials{Material{}};
    std::vector<Subset> subsets{{0, 0, 3, 0, 1}};
    // Three default vertices: an int does not convert to a Vertex, so the braces hold a size and
    // not an element.
    std::vector<Vertex> vertices{3};
    std::vector<std::string> triangles{"0 1 2"};
    std::vector<Matrix3x4> offsets{Matrix3x4::translation(0, -1, 0),
                                   Matrix3x4::translation(0, -2, 0)};
    std::vector<int32_t> parents{-1, 0};
    std::vector<Clip> clips{{"Take1", {{{"0"}, {"1", "0 2 0"}}, {{"0", "0 1 0"}}}}};
    // A set count changes only the header, never the records, which is how tests promise more data
    // than there is. The bone count otherwise follows parents, so offsets must be kept at the same
    // length by hand.
    std::optional<uint32_t> materialCount, vertexCount, triangleCount, boneCount, clipCount;
    // Receives the usual label and returns what is written in its place. The result should stay a
    // single token without spaces, or the values after it move.
    std::function<std::string(const char*)> label = [](const char* name) { return name; };

    std::string text() const {
        std::ostringstream out;
        // Each label goes through here with a space behind it. The comma operator in the lines
        // below makes sure it is written before its value.
        const auto L = [&](const char* name) { out << label(name) << ' '; };
        L("header");
        L("#Materials"), out << materialCount.value_or(materials.size()) << '\n';
        L("#Vertices"), out << vertexCount.value_or(vertices.size()) << '\n';
        L("#Triangles"), out << triangleCount.value_or(triangles.size()) << '\n';
        L("#Bones"), out << boneCount.value_or(parents.size()) << '\n';
        L("#AnimationClips"), out << clipCount.value_or(clips.size()) << '\n';
        L("[Materials]");
        for (const Material& m : materials) {
            L("Ambient:"), out << m.first << ' ';
            L("Diffuse:"), out << m.second << ' ';
            L("Specular:"), out << m.third << ' ';
            L("Roughness:"), out << m.single << ' ';
            L("Reflect:"), out << "0.1 0.2 0.3 ";
            L("AlphaClip:"), out << "1 ";
            L("Effect:"), out << "Normal ";
            L("DiffuseMap:"), out << m.diffuse << ' ';
            L("NormalMap:"), out << m.normal << '\n';
        }
        L("[Subsets]");
        for (const Subset& s : subsets) {
            L("SubsetID:"), out << s.id << ' ';
            L("VertexStart:"), out << s.vertexStart << ' ';
            L("VertexCount:"), out << s.vertexCount << ' ';
            L("FaceStart:"), out << s.faceStart << ' ';
            L("FaceCount:"), out << s.faceCount << '\n';
        }
        L("[Vertices]");
        for (const Vertex& v : vertices) {
            L("Position:"), out << v.position << ' ';
            L("Tangent:"), out << v.tangent << ' ';
            L("Normal:"), out << v.normal << ' ';
            L("TexCoord:"), out << v.uv << ' ';
            L("BlendWeights:"), out << v.weights << ' ';
            L("BlendIndices:"), out << v.bones << '\n';
        }
        L("[Triangles]");
        for (const std::string& t : triangles)
            out << t << '\n';
        L("[BoneOffsets]");
        for (const Matrix3x4& m : offsets) { // transposed, fourth column in the label slots
            L("BoneOffset");
            // Each pass writes one column and then a label slot. Translation (0, -1, 0) gives 1 0
            // 0 0, then 0 1 0 0, 0 0 1 0 and 0 -1 0 1.
            for (int c = 0; c < 4; ++c) {
                out << m.m[0][c] << ' ' << m.m[1][c] << ' ' << m.m[2][c] << ' ';
                L(c == 3 ? "1" : "0");
            }
            out << '\n';
        }
        L("[BoneHierarchy]");
        for (int32_t parent : parents)
            L("ParentIndexOfBone"), out << parent << '\n';
        L("[AnimationClips]");
        for (const Clip& clip : clips) {
            L("AnimationClip"), out << clip.name << ' ', L("{");
            for (size_t t = 0; t < clip.tracks.size(); ++t) {
                // An overridden count applies to the last track only, so the tracks before it stay
                // readable and the data runs out inside this clip.
                const bool last = t + 1 == clip.tracks.size();
                L("Bone"), L("#Keyframes:");
                out << (last && clip.lastTrackKeyCount ? *clip.lastTrackKeyCount
                                                       : clip.tracks[t].size())
                    << ' ';
                L("{");
                for (const Key& k : clip.tracks[t]) {
                    L("Time:"), out << k.time << ' ';
                    L("Pos:"), out << k.translation << ' ';
                    L("Scale:"), out << k.scale << ' ';
                    L("Quat:"), out << k.rotation << '\n';
                }
                L("}");
            }
            L("}");
        }
        return out.str();
    }

    M3dReadResult read() const { return readM3dText(text()); }
};

} // namespace Vantor::Testing
