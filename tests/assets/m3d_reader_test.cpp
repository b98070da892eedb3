/*
 * Checks the text model reader on files that M3dText writes in memory. A test changes a few
 * records, reads the text back, and looks at the status, the model and the repair counts. The
 * tests separate three outcomes: bad structure or data that ends before the clips is refused with
 * an empty model, data that ends within the clips is truncated but usable, and bad indices or
 * ranges are repaired and counted in a complete result. Labels are skipped by position, so the
 * order of values alone gives them meaning.
 */
#include "assets/m3d_reader.h"

#include "assets/m3d_text.h"

#include "support/test_application.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Vantor {
namespace {

using Testing::M3dText;

void expectFloat4(const float4& v, float x, float y, float z, float w) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}

TEST(M3dReader, ReadsEveryPartOfAWellFormedFile) {
    M3dText file;
    file.vertices[1].bones = "257 -1 1 0"; // 257 keeps its low byte (1); -1 becomes 255
    // Twelve different values, so a swapped row and column or a shifted element would show up. The
    // file stores the matrix transposed, and the reader has to turn it back.
    file.offsets[0] = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}};
    const M3dReadResult result = file.read();
    ASSERT_EQ(result.status, M3dStatus::Complete) << result.problem;
    const M3dModel& model = result.model;

    ASSERT_EQ(model.materials.size(), 1u);
    const M3dMaterial& material = model.materials[0];
    // Each row packs a colour with one value in w: the second colour with 1, then the third colour
    // with the single value 0.8.
    expectFloat4(material.row0, 0.5f, 0.25f, 0.125f, 1.0f); // the first colour never arrives
    expectFloat4(material.row1, 0.03f, 0.04f, 0.05f, 0.8f);
    // The writer does put 0.1 0.2 0.3 in the text for this colour, but the reader leaves the row
    // at zero.
    expectFloat4(material.row2, 0, 0, 0, 0);
    EXPECT_EQ(material.diffuseMap, "body.dds");
    EXPECT_EQ(material.normalMap, "body_n.dds");
    EXPECT_TRUE(material.ignoredFlag);
    EXPECT_EQ(material.ignoredName, "Normal");

    ASSERT_EQ(model.vertices.size(), 3u);
    const Pos1Norm1Tex1Tan1Skinned_Vertex& v = model.vertices[1];
    EXPECT_FLOAT_EQ(v.position.z, 3.0f);
    expectFloat4(v.tangent, 1, 0, 0, -1);
    EXPECT_FLOAT_EQ(v.normal.y, 1.0f);
    EXPECT_FLOAT_EQ(v.texCoord.x, 0.25f);
    EXPECT_FLOAT_EQ(v.texCoord.y, 0.75f);
    EXPECT_FLOAT_EQ(v.weights.x, 0.5f);
    EXPECT_FLOAT_EQ(v.weights.z, 0.125f); // the fourth weight (0.9) is dropped
    EXPECT_EQ(v.boneIndices[0], 1);
    EXPECT_EQ(v.boneIndices[1], 0); // 255 is beyond the two bones: the root instead
    // Only the 255 counts as a repair. Cutting 257 down to its low byte gives a usable bone and is
    // not counted.
    EXPECT_EQ(result.repairs.boneIndices, 1u);

    EXPECT_EQ(model.indices, (std::vector<uint32_t>{0, 1, 2}));
    ASSERT_EQ(model.subsets.size(), 1u);
    EXPECT_EQ(model.subsets[0].indexCount, 3u);

    const M3dAnimationData& animation = model.animationData;
    EXPECT_EQ(animation.parents, (std::vector<int32_t>{-1, 0}));
    ASSERT_EQ(animation.boneOffsets.size(), 2u);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(animation.boneOffsets[0].m[r][c], file.offsets[0].m[r][c]);
    ASSERT_EQ(animation.clips.size(), 1u);
    const M3dAnimationClip& clip = animation.clips.at("Take1");
    ASSERT_EQ(clip.size(), 2u);
    ASSERT_EQ(clip[0].size(), 2u);
    EXPECT_FLOAT_EQ(clip[0][1].time, 1.0f);
    EXPECT_FLOAT_EQ(clip[0][1].translation.y, 2.0f);
    EXPECT_FLOAT_EQ(clip[0][1].scale.x, 1.0f);
    expectFloat4(clip[0][1].rotation, 0, 0, 0, 1);
}

TEST(M3dReader, IgnoresWhateverStandsInLabelPositions) {
    M3dText plain;
    const std::string reference = plain.text();
    M3dText numbers = plain;
    // A label that parses as a number would shift every later value if the reader looked for
    // numbers instead of counting positions. The braces in the next variant do the same to a
    // reader that matches blocks by them.
    numbers.label = [](const char*) { return "-7.5"; };
    M3dText symbols = plain;
    symbols.label = [](const char*) { return "}{"; };
    for (const M3dText* variant : {&numbers, &symbols}) {
        // Guards the test itself: if the label function had no effect, the comparisons below would
        // compare a file with itself.
        EXPECT_NE(variant->text(), reference);
        const M3dReadResult a = plain.read(), b = variant->read();
        ASSERT_EQ(b.status, M3dStatus::Complete) << b.problem;
        EXPECT_EQ(b.model.indices, a.model.indices);
        EXPECT_EQ(b.model.animationData.parents, a.model.animationData.parents);
        EXPECT_FLOAT_EQ(b.model.vertices[2].position.y, a.model.vertices[2].position.y);
        // The translation sits in the fourth column, here y = -2. The fourth value of each stored
        // column is a label slot, so replacing it with -7.5 must not disturb the matrix.
        EXPECT_FLOAT_EQ(b.model.animationData.boneOffsets[1].m[1][3], -2.0f);
        EXPECT_EQ(b.model.animationData.clips.at("Take1")[0].size(), 2u);
    }
}

TEST(M3dReader, TurnsFaceRangesIntoIndexRanges) {
    M3dText file;
    file.triangles.assign(40, "0 1 2");
    // Faces 10 to 29 become indices 30 to 89, from 10 * 3 and 20 * 3. The second subset covers
    // faces 30 to 39, ending exactly at the 40th triangle, and its vertices 1 and 2 end exactly at
    // the third vertex, so neither range needs a repair.
    file.subsets = {{7, 0, 3, 10, 20}, {8, 1, 2, 30, 10}};
    // The header has no subset count. The reader goes by the material count, so two subsets need
    // two materials.
    file.materials.resize(2);
    const M3dReadResult result = file.read();
    ASSERT_EQ(result.status, M3dStatus::Complete) << result.problem;
    ASSERT_EQ(result.model.subsets.size(), 2u);
    const M3dSubset& s = result.model.subsets[0];
    EXPECT_EQ(s.subsetId, 7u);
    EXPECT_EQ(s.startIndex, 30u);
    EXPECT_EQ(s.indexCount, 60u);
    EXPECT_EQ(result.model.subsets[1].baseVertex, 1u);
    EXPECT_EQ(result.model.subsets[1].vertexCount, 2u);
    EXPECT_EQ(result.repairs.subsets, 0u);
}

TEST(M3dReader, ARepeatedClipNameKeepsTheLaterClip) {
    M3dText file;
    // The first Take1 has two keys for bone 0 and this one has a single key at 5 5 5, so the key
    // count below tells which clip survived and that the two were not merged.
    file.clips.push_back({"Take1", {{{"0", "5 5 5"}}, {{"0"}}}});
    const M3dReadResult result = file.read();
    ASSERT_EQ(result.status, M3dStatus::Complete);
    ASSERT_EQ(result.model.animationData.clips.size(), 1u);
    const M3dAnimationClip& clip = result.model.animationData.clips.at("Take1");
    ASSERT_EQ(clip[0].size(), 1u);
    EXPECT_FLOAT_EQ(clip[0][0].translation.x, 5.0f);
}

// Builds a flat skeleton in which the bones after the first hang from bone 0. Offsets and parents
// get the same length because the reader takes both by the one bone count, and the clips go
// because a clip carries one track per bone.
M3dText withBones(size_t count) {
    M3dText file;
    file.offsets.assign(count, Matrix3x4::identity());
    file.parents.assign(count, 0);
    file.parents[0] = -1;
    file.clips.clear();
    return file;
}

TEST(M3dReader, RefusesFilesItCannotUseSafely) {
    struct Case {
        const char* name;
        M3dText file;
        const char* problem;
    };
    // Applies one change to an otherwise valid file, so a refusal can only come from that change.
    const auto edit = [](auto change) {
        M3dText file;
        change(file);
        return file;
    };
    // Each problem is a fragment that the message must contain; for the oversized counts it is
    // only the name of the section. The material count is the largest uint32_t, where adding one
    // in 32 bits gives 0. The last case packs a whole material into its first string: three
    // colours, the single value and 0 0 0, with x in each label slot, so that the 2 lands where
    // the flag is read.
    const Case cases[] = {
        {"no bones", withBones(0), "bone count 0 is outside 1 to 96"},
        {"97 bones", withBones(97), "bone count 97"},
        {"bone 0 with a parent", edit([](M3dText& f) {
             f.parents = {0, 0};
         }),
         "bone 0 must be the root"},
        {"parent equal to the bone", edit([](M3dText& f) {
             f.parents = {-1, 1};
         }),
         "bone 1 has parent 1"},
        {"parent after the bone", edit([](M3dText& f) {
             f.parents = {-1, 2, 0}, f.offsets.resize(3);
         }),
         "bone 1 has parent 2, which is not an earlier bone"},
        {"second root", edit([](M3dText& f) {
             f.parents = {-1, -1};
         }),
         "not an earlier bone"},
        {"parent below -1", edit([](M3dText& f) {
             f.parents = {-1, -2};
         }),
         "not an earlier bone"},
        {"vertex count beyond the data", edit([](M3dText& f) { f.vertexCount = 1000000000; }),
         "vertices"},
        {"material count 2^32 - 1", edit([](M3dText& f) { f.materialCount = 4294967295u; }),
         "materials"},
        {"triangle count beyond the data", edit([](M3dText& f) { f.triangleCount = 5; }),
         "triangles"},
        {"letters for a position", edit([](M3dText& f) { f.vertices[0].position = "a b c"; }),
         "unreadable value in the vertices"},
        {"a bool that is not 0 or 1",
         edit([](M3dText& f) { f.materials[0].first = "1 1 1 x 1 1 1 x 1 1 1 x 1 x 0 0 0 x 2"; }),
         "unreadable value in the materials"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const M3dReadResult result = c.file.read();
        EXPECT_EQ(result.status, M3dStatus::Refused);
        EXPECT_NE(result.problem.find(c.problem), std::string::npos) << result.problem;
        // Vertices stand before the bone hierarchy in the text, so a skeleton error is found after
        // they could have been read. A refused result must still hand out none of them.
        EXPECT_TRUE(result.model.vertices.empty());
        EXPECT_TRUE(result.model.animationData.parents.empty());
    }
    // The upper limit itself is accepted: 96 reads, 97 does not.
    EXPECT_EQ(withBones(96).read().status, M3dStatus::Complete);
}

TEST(M3dReader, RefusesDataThatStopsBeforeTheClips) {
    const std::string text = M3dText().text();
    const size_t clipsAt = text.find("[AnimationClips]");
    // Lengths 0 and 10 end inside the header. The third cut falls right after the first
    // "Position:" label, before any number. The last removes a space, the final parent index and
    // its line break, so only one number is missing before the clips.
    for (size_t length : {size_t{0}, size_t{10}, text.find("[Vertices]") + 20, clipsAt - 3}) {
        SCOPED_TRACE(length);
        const M3dReadResult result = readM3dText(text.substr(0, length));
        EXPECT_EQ(result.status, M3dStatus::Refused);
        EXPECT_NE(result.problem.find(length < 40 ? "header" : "the data ends in the"),
                  std::string::npos)
            << result.problem;
    }
}

TEST(M3dReader, KeepsTheClipsCompletedBeforeTheDataEnds) {
    M3dText file;
    // The last track claims a million keys but has two, so the reader runs on into the text that
    // follows. It has no way to find the start of the next clip again, since labels carry no
    // meaning to it.
    file.clips.push_back({"Run", {{{"0"}}, {{"0"}, {"1"}}}, 1000000});
    file.clips.push_back({"Never", {{{"0"}}, {{"0"}}}});
    M3dReadResult result = file.read();
    EXPECT_EQ(result.status, M3dStatus::Truncated);
    // Counts the clip that was begun and lost, not the one after it that was never reached.
    EXPECT_EQ(result.repairs.droppedClips, 1u);
    ASSERT_EQ(result.model.animationData.clips.size(), 1u); // "Run" lost its end, "Never" unread
    EXPECT_TRUE(result.model.animationData.clips.count("Take1"));
    EXPECT_EQ(result.model.vertices.size(), 3u);

    M3dText missing;
    // Three clips are promised and one is written. The complete one is kept.
    missing.clipCount = 3;
    result = missing.read();
    EXPECT_EQ(result.status, M3dStatus::Truncated);
    EXPECT_NE(result.problem.find("the data ends in the animation clips"), std::string::npos);
    EXPECT_EQ(result.model.animationData.clips.size(), 1u);

    const std::string text = M3dText().text(); // cut inside the second track
    // The last "Time:" belongs to the only key of bone 1. Bone 0's track is complete at this cut,
    // yet the whole clip goes, because a clip is kept only with all its tracks. The file still
    // counts as truncated rather than refused, as everything before the clips was read.
    result = readM3dText(text.substr(0, text.rfind("Time:")));
    EXPECT_EQ(result.status, M3dStatus::Truncated);
    EXPECT_TRUE(result.model.animationData.clips.empty());
}

TEST(M3dReader, RepairsIndicesAndRangesThatPointOutside) {
    M3dText file;
    // With three vertices, index 3 is just outside and 4000000000 is far outside, also beyond a
    // signed 32-bit integer. One bad index turns the whole triangle into 0 0 0; removing it would
    // shift the face numbers the subsets rely on.
    file.triangles = {"0 1 2", "2 1 3", "4000000000 0 1"};
    file.subsets = {{0, 2, 5, 1, 9}};
    file.vertices[0].bones = "2 3 0 200";
    const M3dReadResult result = file.read();
    ASSERT_EQ(result.status, M3dStatus::Complete);
    EXPECT_EQ(result.model.indices,
              (std::vector<uint32_t>{0, 1, 2, 0, 0, 0, 0, 0, 0})); // degenerate, numbering kept
    EXPECT_EQ(result.repairs.triangles, 2u);
    const M3dSubset& s = result.model.subsets[0];
    EXPECT_EQ(s.baseVertex, 2u);
    EXPECT_EQ(s.vertexCount, 1u); // vertices 2 .. 6 clamped to the three there are
    EXPECT_EQ(s.startIndex, 3u);
    // Faces 1 to 9 are clamped to the two that exist from face 1 on, giving 2 * 3 indices.
    EXPECT_EQ(s.indexCount, 6u);
    // One subset counts once, although both its vertex and its face range were cut.
    EXPECT_EQ(result.repairs.subsets, 1u);
    const uint8_t* bones = result.model.vertices[0].boneIndices;
    // The bitwise or is zero only if all four indices are zero. Bones 2, 3 and 200 do not exist in
    // a two-bone skeleton, and the 0 was valid already, which makes three repairs.
    EXPECT_EQ(bones[0] | bones[1] | bones[2] | bones[3], 0);
    EXPECT_EQ(result.repairs.boneIndices, 3u);

    M3dText noVertices;
    // Without vertices not even index 0 is valid, so the triangles cannot be made degenerate. The
    // index list becomes empty, and the subset must shrink with it.
    noVertices.vertices.clear();
    const M3dReadResult empty = noVertices.read();
    EXPECT_TRUE(empty.model.indices.empty());
    EXPECT_EQ(empty.model.subsets[0].indexCount, 0u);
}

TEST(M3dReader, GivesATrackWithoutKeyframesItsBindPose) {
    // Bone 0 sits at (1, 2, 3) turned a quarter about +y; bone 1 one unit above it, unturned.
    const float s = std::sqrt(0.5f);
    // An offset takes model space into the bone's own space, so it must send the bone's position
    // to the origin: for (1, 2, 3) the rows give -3 + 3, 2 - 2 and 1 - 1. The reader has to invert
    // it to get the bone's pose.
    Matrix3x4 rootOffset{{{0, 0, -1, 3}, {0, 1, 0, -2}, {1, 0, 0, -1}}};
    M3dText file;
    file.offsets = {rootOffset, Matrix3x4::translation(-1, -3, -3)};
    file.clips = {{"Idle", {{}, {}}}};
    const M3dReadResult result = file.read();
    ASSERT_EQ(result.status, M3dStatus::Complete);
    EXPECT_EQ(result.repairs.emptyTracks, 2u);
    const M3dAnimationClip& clip = result.model.animationData.clips.at("Idle");
    ASSERT_EQ(clip[0].size(), 1u);
    const M3dKeyframe& root = clip[0][0];
    EXPECT_NEAR(root.translation.x, 1.0f, 1e-5f);
    EXPECT_NEAR(root.translation.y, 2.0f, 1e-5f);
    EXPECT_NEAR(root.translation.z, 3.0f, 1e-5f);
    // A quarter turn has a half angle of 45 degrees, whose sine and cosine are both the square
    // root of one half.
    EXPECT_NEAR(root.rotation.y, s, 1e-5f);
    EXPECT_NEAR(root.rotation.w, s, 1e-5f);
    EXPECT_NEAR(root.scale.x, 1.0f, 1e-5f);
    // The pose is relative to the parent: the root offset takes the child's position (1, 3, 3) to
    // (0, 1, 0).
    const M3dKeyframe& child = clip[1][0]; // in the root's frame: one unit up, turned back
    EXPECT_NEAR(child.translation.y, 1.0f, 1e-5f);
    // Compared without its sign, since a quaternion and its negative are the same rotation.
    EXPECT_NEAR(std::abs(child.rotation.y), s, 1e-5f);

    file.offsets[1] = Matrix3x4{{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}}; // no inverse
    // Copied rather than bound by reference, because the result of read is a temporary that ends
    // with this statement. The fallback is an unturned, unscaled key.
    const M3dKeyframe rest = file.read().model.animationData.clips.at("Idle")[1][0];
    expectFloat4(rest.rotation, 0, 0, 0, 1);
    EXPECT_FLOAT_EQ(rest.scale.y, 1.0f);
}

TEST(M3dReader, ReportsAFileThatCannotBeOpened) {
    Testing::TempFolder folder;
    // An empty optional means the file could not be opened; a file that opens but cannot be used
    // gives a result with a status instead.
    EXPECT_FALSE(readM3dFile((folder / "missing.m3d").string()));
    Testing::writeFile(folder / "model.m3d", M3dText().text());
    const std::optional<M3dReadResult> result = readM3dFile((folder / "model.m3d").string());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, M3dStatus::Complete);
}

} // namespace
} // namespace Vantor
