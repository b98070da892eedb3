// Skinned models from the text model format on a real device: the generated soldier, a small
// file showing how records become groups, textures and animation data, and refused files.

#include "assets/m3d_text.h"
#include "assets/model.h"
#include "graphics/graphics_device.h"
#include "graphics/input_layouts.h"
#include "graphics/texture_cache.h"
#include "support/device_application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>

namespace Vantor::Testing {
namespace {

using Skinned = SkinnedModel<Pos1Norm1Tex1Tan1Skinned_Vertex>;
using Messages = std::vector<std::string>;

// Starts a device application for each test, so textures, logged errors and the temporary folder
// do not carry over from one test to the next.
class M3dLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(application.start()); }

    // Goes from a bound view back to the name the texture cache holds for it, which lets tests
    // check which file ended up in which slot.
    std::wstring nameOf(const TextureBinding& binding) {
        return device.textureCache().nameOf(binding.view);
    }

    DeviceTestApplication application;
    // Must stay below application, because members are initialised in declaration order and this
    // reference binds to a part of it.
    GraphicsDevice& device = application.device;
};

TEST_F(M3dLoaderTest, TheSoldierIsASkinnedHumanWithAWalk) {
    Skinned soldier;
    // No path is passed, so this loads the loader's default model file.
    soldier.loadFromM3D(device, L"Assets/Textures/");
    EXPECT_EQ(application.loggedErrors(), Messages{});

    const AnimationData& animation = soldier.animationData;
    EXPECT_GE(animation.boneCount(), 15u);
    // 96 is also the largest bone count the reader accepts.
    EXPECT_LE(animation.boneCount(), 96u);
    EXPECT_EQ(animation.boneOffsets.size(), animation.boneCount());
    const AnimationClip* walk = animation.findClip("Take1");
    ASSERT_TRUE(walk);
    EXPECT_FLOAT_EQ(walk->clipEndTime(), 1.0f);
    std::vector<Matrix3x4> palette;
    // Half a second lies inside the one-second clip, so the pose comes from within its time range.
    // The palette needs one matrix per bone, since vertices index into it.
    EXPECT_TRUE(animation.getFinalTransforms("Take1", 0.5f, palette));
    EXPECT_EQ(palette.size(), animation.boneCount());

    // Standing on the ground and of human height at the scale the scene draws it with.
    float low = FLT_MAX, high = -FLT_MAX;
    // Collects the vertical extent and checks that every bone index has a palette entry. With no
    // vertices low would stay at FLT_MAX, and the ground check below would fail instead of passing
    // on an empty model.
    for (const auto& v : soldier.vertices) {
        low = std::min(low, v.position.y);
        high = std::max(high, v.position.y);
        for (const uint8_t bone : v.boneIndices)
            EXPECT_LT(bone, animation.boneCount());
    }
    // In model units the feet may be 0.8 off the ground (0.02 / 0.025), and the top must lie
    // between 64 and 80 (1.6 / 0.025 and 2.0 / 0.025).
    EXPECT_NEAR(low * 0.025f, 0.0f, 0.02f);
    EXPECT_GT(high * 0.025f, 1.6f);
    EXPECT_LT(high * 0.025f, 2.0f);

    ASSERT_EQ(soldier.materialGroups.size(), 2u);
    EXPECT_EQ(soldier.materialGroupCount, 2u);
    for (const MaterialGroup& group : soldier.materialGroups) {
        EXPECT_EQ(group.baseVertex, 0u);
        // Slot 0 holds the diffuse map and slot 1 the normal map. The size is asserted first
        // because the lines below index both slots.
        ASSERT_EQ(group.pixelTextures().size(), 2u);
        EXPECT_TRUE(group.pixelTextures()[0].view && group.pixelTextures()[1].view);
        const std::wstring diffuse = nameOf(group.pixelTextures()[0]);
        // A search limited to position 0 that returns 0 means the name starts with this prefix.
        EXPECT_EQ(diffuse.rfind(L"Assets/Textures/soldier_", 0), 0u);
        EXPECT_NE(diffuse.find(L"diffuse"), std::wstring::npos);
        EXPECT_NE(nameOf(group.pixelTextures()[1]).find(L"normal"), std::wstring::npos);
    }
    EXPECT_EQ(soldier.mesh.inputLayout, InputLayouts::Pos1Norm1Tex1Tan1Skinned_Vertex);
    // Three floats each for position, normal and weights, four for the tangent, two for the
    // texture coordinate and four bone index bytes: 36 + 16 + 8 + 4 = 64. The stride has to match
    // the input layout named above.
    EXPECT_EQ(soldier.mesh.vertexStride, 64u);
    EXPECT_TRUE(soldier.mesh.vertexBuffer && soldier.mesh.indexBuffer);
    EXPECT_FALSE(soldier.inDeferredQueue || soldier.castsShadow); // the caller adds programs
}

TEST_F(M3dLoaderTest, RecordsBecomeGroupsTexturesAndClips) {
    M3dText file;
    file.materials[0].diffuse = "white.dds";
    file.materials[0].normal = "blue.dds";
    file.vertices.resize(6);
    file.triangles = {"0 1 2", "3 4 5"};
    // Id 7, vertices 3 to 5, and one face starting at face 1. Faces become indices by a factor of
    // three, so the group starts at index 3 and has 3 indices. Its vertex start must not become a
    // base vertex: indices 3, 4, 5 plus 3 would reach 6 to 8 in a model of six vertices.
    file.subsets = {{7, 3, 3, 1, 1}};
    const std::filesystem::path path = application.folder / "small.m3d";
    writeFile(path, file.text());

    Skinned model;
    model.loadFromM3D(device, L"Assets/Textures/", path.string());
    EXPECT_EQ(application.loggedErrors(), Messages{});
    ASSERT_EQ(model.materialGroups.size(), 1u);
    const MaterialGroup& group = model.materialGroups[0];
    EXPECT_EQ(group.subsetId, 7u);
    EXPECT_EQ(group.baseVertex, 0u); // the triangles number the whole model's vertices
    EXPECT_EQ(group.vertexCount, 3u);
    EXPECT_EQ(group.startIndex, 3u);
    EXPECT_EQ(group.indexCount, 3u);
    // The first constant takes the material's second colour with 1 in w, and the single value 0.8
    // lands in w of the next one.
    EXPECT_EQ(group.materialConstants[0].x, 0.5f);
    EXPECT_EQ(group.materialConstants[0].w, 1.0f);
    EXPECT_EQ(group.materialConstants[1].w, 0.8f);
    EXPECT_EQ(group.materialConstants[6].w, 1.0f);
    ASSERT_EQ(group.pixelTextures().size(), 2u);
    EXPECT_EQ(nameOf(group.pixelTextures()[0]), L"Assets/Textures/white.dds");
    EXPECT_EQ(nameOf(group.pixelTextures()[1]), L"Assets/Textures/blue.dds");
    // The index list covers the whole file, including the first triangle, which no subset uses.
    EXPECT_EQ(model.indices16, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(model.vertices.size(), 6u);
    EXPECT_EQ(model.vertices[0].boneIndices[1], 1);

    // The skeleton and clip were not edited, so these values are the defaults of M3dText: two
    // bones, and a first track whose second key moves 2 up.
    EXPECT_EQ(model.animationData.parents, (std::vector<int32_t>{-1, 0}));
    const AnimationClip* clip = model.animationData.findClip("Take1");
    ASSERT_TRUE(clip);
    ASSERT_EQ(clip->boneAnimations.size(), 2u);
    EXPECT_EQ(clip->boneAnimations[0].keyframes.size(), 2u);
    EXPECT_EQ(clip->boneAnimations[0].keyframes[1].translation.y, 2.0f);
    EXPECT_FLOAT_EQ(clip->clipEndTime(), 1.0f);
}

TEST_F(M3dLoaderTest, UnreadableOrRefusedFilesLeaveTheModelAlone) {
    M3dText badSkeleton;
    badSkeleton.parents = {-1, 1}; // a bone its own parent
    // One bone over the limit and otherwise well formed: every bone hangs from bone 0, and there
    // are as many offsets as parents. The clips are removed because their two tracks would not fit
    // 97 bones.
    M3dText tooManyBones;
    tooManyBones.parents.assign(97, 0);
    tooManyBones.parents[0] = -1;
    tooManyBones.offsets.assign(97, Matrix3x4{});
    tooManyBones.clips.clear();
    const std::filesystem::path folder = application.folder.path();
    writeFile(folder / "skeleton.m3d", badSkeleton.text());
    writeFile(folder / "bones.m3d", tooManyBones.text());
    writeFile(folder / "empty.m3d", "");

    const std::vector<std::string> paths = {
        "Assets/Models/missing.m3d", (folder / "skeleton.m3d").string(),
        (folder / "bones.m3d").string(), (folder / "empty.m3d").string()};
    // Two messages per path, in the order the loop below loads them. The log gathers over all four
    // loads and is compared once at the end, so an extra, missing or misplaced message fails the
    // test.
    Messages expected;
    for (const std::string& path : paths) {
        expected.push_back("Unable to load model from .m3d file.");
        expected.push_back("File: " + path);
    }
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        Skinned model;
        model.loadFromM3D(device, L"Assets/Textures/", path);
        // A fresh model per path shows that nothing from a failed load stays behind, neither data
        // nor a buffer nor bones.
        EXPECT_TRUE(model.vertices.empty() && model.materialGroups.empty());
        EXPECT_FALSE(model.mesh.vertexBuffer);
        EXPECT_EQ(model.animationData.boneCount(), 0u);
    }
    // Each failure is followed by the file it was about.
    EXPECT_EQ(application.loggedErrors(), expected);
}

} // namespace
} // namespace Vantor::Testing
