/*
 * Checks the parts of a model that need no device: default materials, queue keys, index width,
 * copying and mesh ids. Small helpers build groups and a model with a chosen mesh id, and
 * rebuildKeys then derives the queue flags and the 128-bit sort keys from them. Keys do not follow
 * later edits to the groups, so rebuildKeys has to run again after a change. Enqueueing writes the
 * distance into the model's own key and puts a copy of that key into the queue with the caller's
 * index.
 */
#include "assets/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

namespace Vantor {
namespace {

PassProgram programWithId(uint16_t id) {
    PassProgram program;
    program.id = id;
    return program;
}

// A null program leaves the group's program list empty, and a textureId of 0 adds no binding at
// all. Programs are held by pointer, so they must outlive the group; the tests pass constants with
// static lifetime.
MaterialGroup group(const PassProgram* program, bool deferred, uint16_t textureId = 0,
                    const PassProgram* shadow = nullptr) {
    MaterialGroup g;
    if (program)
        g.setPrograms({program});
    g.deferred = deferred;
    g.shadowProgram = shadow;
    if (textureId)
        g.pixelTextures().push_back({nullptr, textureId});
    return g;
}

// Sets the id by hand, since no buffers are made that would assign one. rebuildKeys comes last
// because the keys are built from the groups and the id set before it.
BasicModel<Pos1_Vertex> modelWith(std::vector<MaterialGroup> groups, uint16_t meshId = 0x1234) {
    BasicModel<Pos1_Vertex> model;
    model.mesh.meshId = meshId;
    model.setMaterialGroups(std::move(groups));
    model.rebuildKeys();
    return model;
}

// The ids differ from one another so that a key built from the wrong program cannot match by
// chance.
const PassProgram programA = programWithId(0x0ABC);
const PassProgram programB = programWithId(0x0DEF);
const PassProgram shadowProgram = programWithId(0x0777);

TEST(ModelKeys, ANewGroupHasTheDefaultMaterial) {
    const MaterialGroup g;
    // Row 0 is black with opacity 1, and the last four rows form an identity matrix.
    const float expected[7][4] = {{0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0},
                                  {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int r = 0; r < 7; ++r) {
        const float4& row = g.materialConstants[r];
        EXPECT_EQ((std::array{row.x, row.y, row.z, row.w}),
                  (std::array{expected[r][0], expected[r][1], expected[r][2], expected[r][3]}))
            << "row " << r;
    }
    EXPECT_TRUE(g.deferred && g.enabled);
    EXPECT_EQ(g.programCount, 0u);
    // Seven rows of 16 bytes, without padding.
    EXPECT_EQ(sizeof(g.materialConstants), 112u);
}

TEST(ModelKeys, KeysCarryProgramTextureAndMeshInTheirFields) {
    const auto model = modelWith(
        {group(&programA, true, 0x0055, &shadowProgram), group(&programB, false, 0x0066)});
    EXPECT_TRUE(model.inDeferredQueue && model.inForwardQueue && model.castsShadow);
    // Above the distance come the queue bit 62, the program from bit 41, the texture from 25 and
    // the mesh from 9, so deferred models are sorted by state first. The distance goes into the
    // low half, which is 0 until the model is enqueued.
    EXPECT_EQ(model.deferredKey.high,
              (1ull << 62) | (0x0ABCull << 41) | (0x0055ull << 25) | (0x1234ull << 9));
    EXPECT_EQ(model.deferredKey.low, 0u);
    // The forward key puts the distance at bit 25 of the high half, above the program at bit 9, so
    // distance outranks state here. Texture and mesh move to the low half.
    EXPECT_EQ(model.forwardKey.high, (1ull << 61) | (0x0DEFull << 9));
    EXPECT_EQ(model.forwardKey.low, (0x0066ull << 47) | (0x1234ull << 31));
    EXPECT_EQ(model.shadowKey.high,
              (1ull << 60) | (0x0777ull << 41) | (0x0055ull << 25) | (0x1234ull << 9));
    EXPECT_EQ(model.shadowKey.low, 0u);
}

TEST(ModelKeys, EachQueueIsKeyedByTheFirstGroupOfItsKind) {
    // Forward first, deferred second: both queues, the deferred key from the second group.
    const auto model = modelWith({group(&programB, false, 7), group(&programA, true, 9),
                                  group(&programB, true, 11, &shadowProgram)});
    EXPECT_TRUE(model.inDeferredQueue && model.inForwardQueue && model.castsShadow);
    // The shift binds tighter than the mask, so this reads the 16 bits from bit 41 up.
    EXPECT_EQ(model.deferredKey.high >> 41 & 0xFFFF, 0x0ABCu);
    EXPECT_EQ(model.deferredKey.high >> 25 & 0xFFFF, 9u);
    // The shadow key takes the texture of the group that casts the shadow.
    EXPECT_EQ(model.shadowKey.high >> 25 & 0xFFFF, 11u);
}

TEST(ModelKeys, AGroupWithoutPixelTexturesContributesTextureIdZero) {
    const auto model = modelWith({group(&programA, true)});
    EXPECT_EQ(model.deferredKey.high >> 25 & 0xFFFF, 0u);
}

TEST(ModelKeys, GroupsWithoutProgramsEnqueueNothing) {
    // Whether a group is deferred does not matter here: without a program neither kind sets a
    // flag, and both enqueue calls must leave the queues empty.
    auto model = modelWith({group(nullptr, true), group(nullptr, false)});
    EXPECT_FALSE(model.inDeferredQueue || model.inForwardQueue || model.castsShadow);
    RenderQueue deferred, background, forward, shadow;
    model.enqueue(deferred, background, forward, 5, 1);
    model.enqueueShadow(shadow, 5, 1);
    EXPECT_TRUE(deferred.empty() && background.empty() && forward.empty() && shadow.empty());

    // Only a shadow program: the model casts shadows but enters no view queue.
    auto shadowOnly = modelWith({group(nullptr, true, 0, &shadowProgram)});
    EXPECT_FALSE(shadowOnly.inDeferredQueue || shadowOnly.inForwardQueue);
    EXPECT_TRUE(shadowOnly.castsShadow);
}

TEST(ModelKeys, EnqueueWritesTheDistanceIntoItsFieldOnly) {
    auto model = modelWith({group(&programA, true, 3, &shadowProgram), group(&programB, false, 4)});
    // Copied first, because enqueue changes the keys inside the model.
    const QueueKey deferredBefore = model.deferredKey, forwardBefore = model.forwardKey;
    RenderQueue deferred, background, forward, shadow;
    // All 32 distance bits are set first, to show that none spill into the neighbouring fields.
    // The smaller distance that follows must replace them: merely OR-ing it in would leave
    // 0xFFFFFFFF.
    model.enqueue(deferred, background, forward, 0xFFFFFFFF, 17);
    model.enqueue(deferred, background, forward, 0x12345678, 18); // the last distance stays
    model.enqueueShadow(shadow, 0x0000ABCD, 19);

    ASSERT_EQ(deferred.size(), 2u);
    ASSERT_EQ(forward.size(), 2u);
    ASSERT_EQ(shadow.size(), 1u);
    EXPECT_TRUE(background.empty());
    EXPECT_EQ(deferred[0].key.low, 0xFFFFFFFFull << 31);
    EXPECT_EQ(deferred[1].key.low, 0x12345678ull << 31);
    EXPECT_EQ(deferred[1].key.high, deferredBefore.high);
    EXPECT_EQ(deferred[1].index, 18u);
    EXPECT_EQ(forward[0].key.high, forwardBefore.high | (0xFFFFFFFFull << 25));
    EXPECT_EQ(forward[1].key.high, forwardBefore.high | (0x12345678ull << 25));
    EXPECT_EQ(forward[1].key.low, forwardBefore.low);
    EXPECT_EQ(shadow[0].key.low, 0xABCDull << 31);
    EXPECT_EQ(shadow[0].index, 19u);
    EXPECT_EQ(model.deferredKey.low, 0x12345678ull << 31);

    // Nearer comes first among equal fixed fields.
    EXPECT_LT(deferred[1].key, deferred[0].key);
}

TEST(ModelIndices, WidthFollowsTheCountAndTheLargestIndex) {
    const struct {
        size_t count;
        uint32_t value;
        // Either condition alone widens the indices: a count of 65535 or more, or a value above
        // 65535. Value 65535 still fits 16 bits, although a count of 65535 is already too many.
        bool wide;
    } cases[] = {{65534, 7, false}, {65535, 7, true}, {3, 65535, false}, {3, 65536, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.value);
        BasicModel<Pos1_Vertex> model;
        // The parentheses ask for count copies of the value; braces would mean a list of two
        // elements.
        model.setIndices(std::vector<uint32_t>(c.count, c.value));
        EXPECT_EQ(model.indices32.size(), c.wide ? c.count : 0u);
        EXPECT_EQ(model.indices16.size(), c.wide ? 0u : c.count);
        if (!c.wide) {
            EXPECT_EQ(model.indices16.back(), c.value);
        }
    }
}

TEST(ModelCopies, ACopyOwnsItsGroups) {
    auto source = modelWith({group(&programA, true, 3)});
    BasicModel<Pos1_Vertex> copy(source);
    copy.materialGroups[0].setPrograms({&programB});
    copy.materialGroups[0].pixelTextures()[0].textureId = 8;
    // Brings the copy's key up to date with the new program and texture. The source's key must
    // still carry program 0x0ABC and texture 3.
    copy.rebuildKeys();
    EXPECT_EQ(source.materialGroups[0].programs[0], &programA);
    EXPECT_EQ(source.materialGroups[0].pixelTextures()[0].textureId, 3);
    EXPECT_NE(source.deferredKey.high, copy.deferredKey.high);
}

// Two threads drawing mesh ids at once still get every id once.
TEST(MeshIds, ConcurrentCallersGetDistinctIds) {
    // Two threads draw 40000 ids, fewer than the 65536 a 16-bit counter can tell apart, so a
    // repeat means a race and not a wrap.
    constexpr int perThread = 20000;
    for (auto next : {&nextStaticMeshId, &nextSkinnedMeshId}) {
        std::vector<uint16_t> first, second;
        std::thread a([&] {
            for (int i = 0; i < perThread; ++i)
                first.push_back(next());
        });
        std::thread b([&] {
            for (int i = 0; i < perThread; ++i)
                second.push_back(next());
        });
        a.join();
        b.join();
        std::set<uint16_t> all(first.begin(), first.end());
        all.insert(second.begin(), second.end());
        // The set drops duplicates, so a single id handed out twice makes it smaller than 40000.
        EXPECT_EQ(all.size(), 2u * perThread);
    }
}

TEST(MeshIds, TheTwoCountersAreSeparate) {
    const uint16_t staticId = nextStaticMeshId();
    const uint16_t skinnedId = nextSkinnedMeshId();
    // The sum is computed as int, so without the cast 65535 + 1 would be 65536, a value no 16-bit
    // id can equal.
    EXPECT_EQ(nextStaticMeshId(), static_cast<uint16_t>(staticId + 1));
    EXPECT_EQ(nextSkinnedMeshId(), static_cast<uint16_t>(skinnedId + 1));
}

} // namespace
} // namespace Vantor
