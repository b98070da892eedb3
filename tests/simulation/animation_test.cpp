/*
 * Follows a pose from keyframes to the matrices used for skinning. A bone's keys are blended into
 * a local transform, the transforms are chained from parent to child and combined with each bone's
 * offset, and the animation system repeats this every frame while advancing the component's time.
 * The tests share a two-bone skeleton with two clips, one that turns the child and one whose root
 * position equals the time played. Matrices keep their translation in the last column.
 */
#include "entities/component_factory.h"
#include "scenes/animation_system.h"
#include "scenes/scene.h"
#include "simulation/animation_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace Vantor {
namespace {

constexpr float pi = std::numbers::pi_v<float>;

// A key with unit scale, and no rotation unless one is given. Quaternions are stored as x, y, z,
// w, so {0, 0, 0, 1} is the identity.
Keyframe key(float time, float3 translation, float4 rotation = {0, 0, 0, 1}) {
    return {time, translation, {1, 1, 1}, rotation};
}

float4 aboutZ(float angle) {
    return {0, 0, std::sin(angle / 2), std::cos(angle / 2)};
}

TEST(BoneAnimationTest, InterpolatesBetweenKeysAndClampsOutside) {
    BoneAnimation bone;
    bone.keyframes = {key(0.0f, {0, 0, 0}), key(1.0f, {4, 0, 0}, aboutZ(pi / 2))};
    // A quarter of the way from x = 0 to x = 4 gives 1. The turn comes to about 21.6 degrees, not
    // the 22.5 of a blend at constant angular speed, and the tolerance of 1e-5 tells the two
    // apart.
    const Matrix3x4 quarter = bone.interpolate(0.25f);
    EXPECT_FLOAT_EQ(quarter.m[0][3], 1.0f);
    // Rotation blended per component, then normalised: a turn of atan2(0.25 s, 0.75 + 0.25 c) * 2.
    const float s = std::sin(pi / 4), c = std::cos(pi / 4);
    const float z = 0.25f * s, w = 0.75f + 0.25f * c;
    const float angle = 2.0f * std::atan2(z, w);
    EXPECT_NEAR(quarter.m[1][0], std::sin(angle), 1e-5f);
    EXPECT_NEAR(quarter.m[0][0], std::cos(angle), 1e-5f);

    // Times outside the keys hold the nearest key. Carrying the motion on would give x = 28 at
    // time 7.
    EXPECT_FLOAT_EQ(bone.interpolate(-3.0f).m[0][3], 0.0f);
    EXPECT_FLOAT_EQ(bone.interpolate(7.0f).m[0][3], 4.0f);

    BoneAnimation single;
    single.keyframes = {{0.5f, {1, 2, 3}, {2, 2, 2}, {0, 0, 0, 1}}};
    // With one key there is no interval to blend over, so the key applies before, at and after its
    // own time.
    for (float t : {0.0f, 0.5f, 9.0f}) {
        const Matrix3x4 m = single.interpolate(t);
        EXPECT_FLOAT_EQ(m.m[1][3], 2.0f);
        EXPECT_FLOAT_EQ(m.m[1][1], 2.0f) << "scale on the diagonal";
    }

    // q and -q blend through zero length at the midpoint: the identity rotation.
    BoneAnimation flip;
    flip.keyframes = {key(0.0f, {}, {0, 0, 0, 1}), key(1.0f, {}, {0, 0, 0, -1})};
    // Both keys describe the same rotation, but their average is (0, 0, 0, 0), which cannot be
    // normalised; the result must be a usable matrix all the same.
    const Matrix3x4 middle = flip.interpolate(0.5f);
    EXPECT_FLOAT_EQ(middle.m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(middle.m[2][2], 1.0f);
}

// Root at x = 1; child bone 1 unit up the root, turning about z over one second.
AnimationData twoBoneSkeleton() {
    AnimationData data;
    // Each entry is the index of the bone's parent, -1 for a root. Parents come before their
    // children, as the chaining requires.
    data.parents = {-1, 0};
    // The offset takes a point from model space into the bone's own space, here 1 down, because
    // the child's joint sits 1 above the root.
    data.boneOffsets = {Matrix3x4::identity(), Matrix3x4::translation(0, -1, 0)};
    AnimationClip walk;
    walk.boneAnimations.resize(2);
    walk.boneAnimations[0].keyframes = {key(0.0f, {1, 0, 0})};
    // A half turn from time 0 to time 2, the last key and therefore the clip's end time. The
    // translation is repeated in both keys, so the joint stays in place while the bone turns.
    walk.boneAnimations[1].keyframes = {key(0.0f, {0, 1, 0}), key(2.0f, {0, 1, 0}, aboutZ(pi))};
    data.clips["Walk"] = walk;
    // The root slides 1 unit per second along x: its translation shows the time played.
    AnimationClip slide;
    slide.boneAnimations.resize(2);
    slide.boneAnimations[0].keyframes = {key(0.0f, {0, 0, 0}), key(2.0f, {2, 0, 0})};
    slide.boneAnimations[1].keyframes = {key(0.0f, {0, 1, 0})};
    data.clips["Slide"] = slide;
    return data;
}

TEST(AnimationDataTest, FinalTransformsChainParentsAndOffsets) {
    const AnimationData data = twoBoneSkeleton();
    EXPECT_FLOAT_EQ(data.clips.at("Walk").clipEndTime(), 2.0f);
    std::vector<Matrix3x4> palette;
    ASSERT_TRUE(data.getFinalTransforms("Walk", 0.0f, palette));
    ASSERT_EQ(palette.size(), 2u);
    EXPECT_FLOAT_EQ(palette[0].m[0][3], 1.0f); // root only: its local transform
    // At time 0 the child's bind pose cancels its offset: the root's translation remains.
    EXPECT_FLOAT_EQ(palette[1].m[0][3], 1.0f);
    EXPECT_FLOAT_EQ(palette[1].m[1][3], 0.0f);

    // At the end the child has turned half way round about its joint at (1, 1, 0): a skin
    // point at (0, 2, 0) in model space (1 up the child) lands at (2, 0, 0).
    ASSERT_TRUE(data.getFinalTransforms("Walk", 2.0f, palette));
    // Step by step: the offset takes (0, 2, 0) to (0, 1, 0), the half turn to (0, -1, 0), the
    // child's translation to (0, 0, 0), and the root's translation to (1, 0, 0).
    const float3 moved = transformPoint(palette[1], {0, 2, 0});
    EXPECT_NEAR(moved.x, 1.0f, 1e-5f);
    EXPECT_NEAR(moved.y, 0.0f, 1e-5f);

    EXPECT_FALSE(data.getFinalTransforms("Run", 0.0f, palette));
    AnimationData broken = data;
    // The child names parent 5, which neither comes before it nor exists among the two bones; the
    // call has to report failure.
    broken.parents = {-1, 5};
    EXPECT_FALSE(broken.getFinalTransforms("Walk", 0.0f, palette)) << "parent after child";
}

class AnimatedScene : public Scene {
public:
    AnimatedScene() : Scene(64), animations(&eventManager) {}
    bool initialize() override { return true; }
    void update(float) override {}
    bool teardown() override { return true; }

    // Sets the component up before attaching it. The setup also computes a first pose, which is
    // why the matrices can be checked before any update.
    AnimationComponent* addAnimated(AnimationData* data, const std::string& clip) {
        const EntityId id = entityManager.createEntity();
        AnimationComponent* component = animations.allocate();
        setUpAnimation(*component, data, clip, 0.0f);
        entityManager.attachComponent(id, component);
        return component;
    }

    AnimationFactory animations;
};

TEST(SkinningTest, AdvancesTimeLoopsAfterTheEndAndSkipsWhatItCannotPlay) {
    AnimationData data = twoBoneSkeleton();
    AnimatedScene scene;
    AnimationComponent* walker = scene.addAnimated(&data, "Slide");
    AnimationComponent* lost = scene.addAnimated(&data, "Missing");
    // Without animation data there is no skeleton either, so this component's matrices stay empty
    // and its time does not move.
    AnimationComponent* empty = scene.addAnimated(nullptr, "Walk");
    EXPECT_EQ(walker->boneTransforms.size(), 2u);
    EXPECT_FLOAT_EQ(walker->boneTransforms[1].m[1][3], 0.0f);

    AnimationSystem skinning;
    std::vector<float> shownTimes;
    std::vector<float> storedTimes;
    for (int frame = 0; frame < 7; ++frame) {
        skinning.updateSkinning(scene, 0.5f);
        shownTimes.push_back(walker->boneTransforms[0].m[0][3]);
        storedTimes.push_back(walker->time);
    }
    // Step 4 lands exactly on the end, 2.0, and is stored as it is. Step 5 would reach 2.5: it
    // still shows the end pose but stores 0, so the surplus half second is dropped and step 6
    // plays 0.5.
    const std::vector<float> shown = {0.5f, 1.0f, 1.5f, 2.0f, 2.0f, 0.5f, 1.0f};
    const std::vector<float> stored = {0.5f, 1.0f, 1.5f, 2.0f, 0.0f, 0.5f, 1.0f};
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_NEAR(shownTimes[i], shown[i], 1e-3f) << "frame " << i;
        EXPECT_FLOAT_EQ(storedTimes[i], stored[i]) << "frame " << i;
    }
    EXPECT_FLOAT_EQ(lost->time, 0.0f);
    EXPECT_FLOAT_EQ(empty->time, 0.0f);
    EXPECT_TRUE(empty->boneTransforms.empty());
}

} // namespace
} // namespace Vantor
