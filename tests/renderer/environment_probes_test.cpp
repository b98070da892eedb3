// The probe set's logic without a GPU: which probes a view blends and with what weights, which
// probe an entity reads, which faces each frame renders, and the face size a setting gives.

#include "renderer/environment_probes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace Vantor {
namespace {

// Runs the probe set, the blend weights and the face schedule on plain data; each ProbeSet is
// built with a null device. Probes go in through addGlobalProbe and addLocalProbe and are then
// read back by index from set.probes. For a view, selectLocalProbes picks candidates from the
// camera, and blendLocalProbes turns those into weighted probes at the camera's position;
// probeForPosition answers for a single point instead. The schedule works on state kept in the
// probes: each call takes dirty faces and clears their bits, so its results depend on the calls
// before it.
constexpr float pi = std::numbers::pi_v<float>;

// A low influence means deep inside the box and so a high weight. The weights are not simply 1 -
// influence brought to a sum of one: for 0.2 and 0.6 that would give 2/3 and 1/3, while 6/7 and
// 1/7 are expected here. A single probe gets the full weight whatever its influence, and no probes
// give no weights.
TEST(ProbeBlendWeights, FollowTheInfluencesAndSumToOne) {
    struct Case {
        std::vector<float> influences;
        std::vector<float> weights;
    };
    const Case cases[] = {
        {{}, {}},
        {{0.7f}, {1.0f}},
        {{0.2f, 0.6f}, {0.857143f, 0.142857f}},
        {{0.5f, 0.5f}, {0.5f, 0.5f}},
        // Every probe at the edge of its box: even weights rather than a division by zero.
        {{1.0f, 1.0f, 1.0f}, {1.0f / 3, 1.0f / 3, 1.0f / 3}},
    };
    for (const Case& c : cases) {
        const std::vector<float> weights = probeBlendWeights(c.influences);
        // The sizes must match before the loop indexes both lists, hence an assertion that ends
        // the test.
        ASSERT_EQ(weights.size(), c.weights.size());
        for (size_t i = 0; i < weights.size(); ++i)
            EXPECT_NEAR(weights[i], c.weights[i], 1e-4f) << "probe " << i;
    }
}

// Each point is off centre along one box axis, so its offset as a fraction of the half extent can
// be read off directly. With falloff 0 the influence is that fraction over sqrt 3: 4 of 8 along z
// gives 0.5 / 1.732 = 0.289. A falloff f moves the zero out to f * sqrt 3 and rescales the rest,
// so with 0.5 the same point gives (0.5 - 0.866) / 0.866 = -0.42, and a negative value means the
// inner region.
TEST(EnvironmentProbe, InfluenceGrowsTowardsTheBoxEdgeAndFollowsItsYaw) {
    ProbeSet set(nullptr, 64);
    // A long box along x, turned a quarter round so that it lies along z.
    EnvironmentProbe& probe = set.addLocalProbe({0, 0, 0}, 50, {10, 0, 0}, {8, 2, 2}, pi / 2);
    const float sqrt3 = std::numbers::sqrt3_v<float>;
    struct Case {
        float falloff;
        float3 position;
        float influence;
    };
    const Case cases[] = {
        {0.0f, {10, 0, 0}, 0.0f},
        {0.0f, {10, 0, 4}, 0.5f / sqrt3}, // half way along the turned long axis
        {0.0f, {14, 0, 0}, 2.0f / sqrt3}, // beyond the short axis: outside the box
        {0.5f, {10, 0, 4}, (0.5f - sqrt3 / 2) / (sqrt3 / 2)}, // inside the inner region
        {0.5f, {10, 0, 8}, (1.0f - sqrt3 / 2) / (sqrt3 / 2)},
        {2.0f, {10, 0, 0}, -sqrt3 / 1e-6f}, // falloff clamped to 1: everything is inner region
    };
    for (const Case& c : cases) {
        probe.setFalloff(c.falloff);
        const float got = probe.influence(c.position);
        // With falloff 1 the expected value is about -1.7 million, where neighbouring floats lie
        // further apart than the tolerance, so the sign alone is checked.
        if (c.falloff > 1.0f)
            EXPECT_LE(got, 0.0f);
        else
            EXPECT_NEAR(got, c.influence, 1e-4f)
                << c.falloff << " at " << c.position.x << "," << c.position.z;
    }
    // The last case asked for 2, so this shows that the stored falloff is clamped and not just the
    // result.
    EXPECT_EQ(probe.falloff, 1.0f);
}

// Holds an empty set and a square 60 degree camera reaching from 0.1 to 500. The framework builds
// a new fixture for each test, so no probe carries over from one to the next.
class ProbeSelection : public ::testing::Test {
protected:
    ProbeSelection() : set(nullptr, 64) { camera.setProjection(pi / 3, 1, 1, 0.1f, 500); }
    void place(float3 eye, float3 target) {
        camera.lookAt(eye, target, {0, 1, 0});
        camera.update();
    }
    // Runs both steps a view takes. Selection depends on what the camera sees, while the weights
    // depend on where it stands, so probes can be selected and the result still be empty. Call
    // place() first, since both steps read the camera.
    std::vector<WeightedProbe> blend() {
        return set.blendLocalProbes(set.selectLocalProbes(camera), camera.position);
    }

    ProbeSet set;
    BaseCamera camera;
};

TEST_F(ProbeSelection, NearestGlobalProbeAndProbeForPosition) {
    // With no probes both queries answer null, so a caller has to be ready for that.
    EXPECT_EQ(set.nearestGlobalProbe({0, 0, 0}), nullptr);
    EXPECT_EQ(set.probeForPosition({0, 0, 0}), nullptr);
    const EnvironmentProbe* low = &set.addGlobalProbe({0, 2, 0});
    set.addGlobalProbe({0, 15, 0});
    set.addGlobalProbe({0, 2, 0}); // same place as the first: the first wins the tie
    const EnvironmentProbe* high = &set.probes[1];
    // A box turned by 90 degrees: 20 long along z, 2 along x.
    set.addLocalProbe({50, 0, 0}, 30, {50, 0, 0}, {10, 5, 1}, pi / 2);
    set.addLocalProbe({50, 0, 3}, 30, {50, 0, 3}, {1, 5, 1}, 0);
    // The pointers are taken by index after the last add, so the comparisons hold even if adding a
    // probe moves the earlier ones.
    low = &set.probes[0];
    high = &set.probes[1];
    const EnvironmentProbe* longBox = &set.probes[3];
    const EnvironmentProbe* smallBox = &set.probes[4];
    // A box that holds the point wins over the global probes, and among several such boxes the one
    // with the nearest centre wins; outside all boxes the nearest global probe is the answer. At
    // (55, 0, 0) the turned box covers x from 49 to 51 only, so the global probe is used. At (50,
    // 0, 3.5) the centres are 3.5 and 0.5 away, so the small box is used.
    struct Case {
        float3 position;
        const EnvironmentProbe* nearestGlobal;
        const EnvironmentProbe* forPosition;
    };
    const Case cases[] = {
        {{0, 0, 0}, low, low},          {{0, 10, 0}, high, high},
        {{50, 0, 8}, low, longBox},     // inside the turned box only
        {{55, 0, 0}, low, low},         // inside the unturned extents only: outside
        {{50, 0, 3.5f}, low, smallBox}, // inside both: the nearer box centre
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set.nearestGlobalProbe(c.position), c.nearestGlobal)
            << c.position.x << "," << c.position.y << "," << c.position.z;
        EXPECT_EQ(set.probeForPosition(c.position), c.forPosition)
            << c.position.x << "," << c.position.y << "," << c.position.z;
    }
}

TEST_F(ProbeSelection, CameraOutsideEveryBoxBlendsNothingInsideTwoBlendsBoth) {
    set.addGlobalProbe({0, 2, 0});
    set.addLocalProbe({0, 0, 0}, 30, {0, 0, 0}, {10, 10, 10}, 0);
    set.addLocalProbe({8, 0, 0}, 30, {8, 0, 0}, {10, 10, 10}, 0);
    set.addLocalProbe({0, 0, 500}, 30, {0, 0, 500}, {1, 1, 1}, 0); // behind the camera below

    place({0, 0, -100}, {0, 0, 0});
    // The view ends at z = 400, short of the box at z = 500, so two of the three local probes are
    // selected. The camera is outside both of their boxes, which is why the blend below is empty.
    EXPECT_EQ(set.selectLocalProbes(camera).size(), 2u);
    EXPECT_TRUE(blend().empty());

    // The camera is 4 to the side and 9 up from both box centres, mirrored in x, so the two
    // influences are equal.
    place({4, 9, 0}, {4, 9, 10});
    const std::vector<WeightedProbe> both = blend();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NEAR(both[0].weight + both[1].weight, 1.0f, 1e-5f);
    // Equally deep in both boxes (0.9 up, the deepest axis): even weights.
    EXPECT_NEAR(both[0].weight, 0.5f, 1e-5f);
}

TEST_F(ProbeSelection, InnerRegionProbeIsUsedAloneEvenBehindNearerProbes) {
    set.addLocalProbe({0, 0, 0}, 30, {1, 0, 0}, {10, 10, 10}, 0);
    EnvironmentProbe& inner = set.addLocalProbe({6, 0, 0}, 30, {6, 0, 0}, {10, 10, 10}, 0);
    // The camera is 4 of 10 from this box's centre, well within an inner region of 0.9, so the
    // influence is negative. The other probe's centre is only 1 away, and being nearer must not
    // give it a share.
    inner.setFalloff(0.9f);
    place({2, 0, 0}, {2, 0, 10});
    const std::vector<WeightedProbe> used = blend();
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0].probe, &set.probes[1]);
    EXPECT_EQ(used[0].weight, 1.0f);
}

TEST_F(ProbeSelection, AtMostEightProbesNearestFirst) {
    // Added farthest first, so the nearest-first order checked below cannot come from the order of
    // insertion. Twelve probes compete for eight places, and box centres at z = 5 to 12 are
    // expected to win.
    for (int i = 11; i >= 0; --i)
        set.addLocalProbe({0, 0, float(i)}, 10, {0, 0, 5.0f + float(i)}, {50, 50, 50}, 0);
    place({0, 0, 0}, {0, 0, 1});
    const std::vector<const EnvironmentProbe*> selected = set.selectLocalProbes(camera);
    ASSERT_EQ(selected.size(), 8u);
    for (size_t i = 0; i < selected.size(); ++i)
        EXPECT_EQ(selected[i]->boxCentre.z, 5.0f + float(i));
}

// The step count is the number of faces rendered in a frame. Two new probes have 12 dirty faces,
// so one step needs 12 frames, four steps need 3 and six steps need 2; the frame after that must
// be empty. With four steps the second frame finishes probe 0 and begins probe 1.
TEST(ProbeFaceSchedule, FacesInOrderAcrossFramesForEachStepCount) {
    struct Case {
        uint32_t steps;
        size_t frames;
        // (probe, face) of each frame's faces, frame after frame.
        std::vector<std::vector<ScheduledFace>> expected;
    };
    // Both ends are included: faces(0, 4, 5) gives two entries.
    const auto faces = [](uint32_t probe, uint32_t first, uint32_t last) {
        std::vector<ScheduledFace> list;
        for (uint32_t f = first; f <= last; ++f)
            list.push_back({probe, f});
        return list;
    };
    std::vector<std::vector<ScheduledFace>> oneStep;
    for (uint32_t probe = 0; probe < 2; ++probe)
        for (uint32_t f = 0; f < 6; ++f)
            oneStep.push_back({{probe, f}});
    oneStep.push_back({});
    const Case cases[] = {
        {1, 13, oneStep},
        {6, 3, {faces(0, 0, 5), faces(1, 0, 5), {}}},
        {4,
         4,
         {faces(0, 0, 3),
          [&] {
              auto l = faces(0, 4, 5);
              auto r = faces(1, 0, 1);
              l.insert(l.end(), r.begin(), r.end());
              return l;
          }(),
          faces(1, 2, 5),
          {}}},
        {0, 3, {{}, {}, {}}},
    };
    for (const Case& c : cases) {
        // Scheduling uses up the dirty bits, so each case needs new probes.
        ProbeSet set(nullptr, 64);
        set.addGlobalProbe({0, 0, 0});
        set.addLocalProbe({5, 0, 0}, 10, {5, 0, 0}, {1, 1, 1}, 0);
        for (size_t frame = 0; frame < c.frames; ++frame) {
            const std::vector<ScheduledFace> got = scheduleProbeFaces(set.probes, c.steps);
            ASSERT_EQ(got.size(), c.expected[frame].size())
                << "steps " << c.steps << " frame " << frame;
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].probe, c.expected[frame][i].probe);
                EXPECT_EQ(got[i].face, c.expected[frame][i].face);
            }
        }
        // Zero steps must leave the faces dirty rather than drop them, so that they can still be
        // rendered once the setting is raised.
        const uint32_t remaining = c.steps == 0 ? EnvironmentProbe::allFaces : 0;
        EXPECT_EQ(set.probes[0].dirtyFaces, remaining) << "steps " << c.steps;
        EXPECT_EQ(set.probes[1].dirtyFaces, remaining) << "steps " << c.steps;
    }
}

// Zero and negative settings give 64; the rest is rounded down to a power of two and kept within 8
// to 1024. So 100 becomes 64 although 128 is nearer. The last mip level is the exponent of the
// size: 64 is 2 to the 6th, so level 6 is one texel wide.
TEST(EnvironmentMapResolution, SettingsBecomeASanePowerOfTwo) {
    struct Case {
        int32_t setting;
        uint32_t resolution;
        int32_t lastMip;
    };
    const Case cases[] = {{64, 64, 6}, {0, 64, 6},   {-5, 64, 6},   {1, 8, 3},
                          {3, 8, 3},   {100, 64, 6}, {256, 256, 8}, {100000, 1024, 10}};
    for (const Case& c : cases) {
        EXPECT_EQ(environmentMapResolution(c.setting), c.resolution) << c.setting;
        EXPECT_EQ(ProbeSet(nullptr, c.setting).lastMipLevel, c.lastMip) << c.setting;
    }
}

TEST(ProbeSet, ProbesStartAllDirtyWithTheirKindsMaskAndFaceCameras) {
    // The references returned by the add calls are read before the next probe is added; later
    // checks go through set.probes.
    ProbeSet set(nullptr, 32);
    const EnvironmentProbe& global = set.addGlobalProbe({1, 2, 3});
    EXPECT_EQ(global.passMask, 256u);
    EXPECT_EQ(global.captureRange, 200.0f);
    const EnvironmentProbe& local = set.addLocalProbe({0, 0, 0}, 80, {0, 0, 0}, {1, 1, 1}, 0);
    EXPECT_EQ(local.passMask, 272u);
    EXPECT_EQ(set.count, 2u);
    // The order is that of Direct3D's cube faces, +x, -x, +y, -y, +z, -z, so the index of a face
    // camera is also its cube face.
    const float3 looks[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (uint32_t f = 0; f < 6; ++f) {
        const BaseCamera& camera = set.probes[0].faceCameras[f];
        // 63 is the six lowest bits set, one for each face.
        EXPECT_EQ(set.probes[0].dirtyFaces, 63u);
        EXPECT_NEAR(dot(camera.look, looks[f]), 1.0f, 1e-6f) << "face " << f;
        EXPECT_NEAR(camera.verticalFov, pi / 2, 1e-6f);
        EXPECT_EQ(camera.farZ, 200.0f);
        EXPECT_EQ(camera.nearZ, 0.1f);
    }
    // A local probe's own range becomes the far plane of its face cameras, where the global one
    // above has 200.
    EXPECT_EQ(set.probes[1].faceCameras[0].farZ, 80.0f);
}

} // namespace
} // namespace Vantor
