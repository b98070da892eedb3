/*
 * Checks the identity and the default values of a pass program without a device, since null shader
 * pointers are enough to build one. The tests follow the id from one construction to the next,
 * through a copy, and across two threads that build programs at the same time.
 */
#include "graphics/pass_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace Vantor {
namespace {

TEST(PassProgramTest, DefaultsAreTheDirect3DDefaults) {
    const PassProgram program(nullptr, nullptr, nullptr);
    EXPECT_EQ(program.blendState, nullptr);
    EXPECT_EQ(program.depthStencilState, nullptr);
    EXPECT_EQ(program.hullShader, nullptr);
    EXPECT_EQ(program.blendFactor, (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(program.sampleMask, 0xFFFFFFFFu);
    EXPECT_EQ(program.stencilRef, 1u);
    EXPECT_NE(program.id, 0);
    EXPECT_EQ(PassProgram().id, 0) << "an empty program takes no id";
}

TEST(PassProgramTest, EachBuiltProgramTakesTheNextId) {
    const PassProgram first(nullptr, nullptr, nullptr);
    const PassProgram second(nullptr, nullptr, nullptr);
    // Subtracting two uint16_t values gives an int, so the cast brings the difference back to the
    // width of the id.
    EXPECT_EQ(static_cast<uint16_t>(second.id - first.id), 1);
    const PassProgram copy = second;
    EXPECT_EQ(copy.id, second.id) << "a copy is the same program";
}

TEST(PassProgramTest, ConcurrentBuildersGetDistinctIds) {
    // Both threads together take 4000 ids, fewer than the 65536 values of a uint16_t, so a repeat
    // cannot come from wrap-around.
    constexpr int perThread = 2000;
    std::vector<uint16_t> ids[2];
    std::thread builders[2];
    for (int t = 0; t < 2; ++t) {
        builders[t] = std::thread([&ids, t] {
            for (int i = 0; i < perThread; ++i)
                ids[t].push_back(PassProgram(nullptr, nullptr, nullptr).id);
        });
    }
    for (auto& builder : builders)
        builder.join();
    std::vector<uint16_t> all = ids[0];
    all.insert(all.end(), ids[1].begin(), ids[1].end());
    // Sorting puts equal ids side by side, where adjacent_find can see them.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

} // namespace
} // namespace Vantor
