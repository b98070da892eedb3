// The entry point of every test program: the OpenGL contexts the tests create report driver errors,
// and an OpenGL error the driver reports fails the test during which it happened.

#include "platform/gpu/diagnostics.h"

#include <gtest/gtest.h>

namespace {

using Vantor::Platform::Gpu::takeGlDebugMessages;

class GlErrorsFailTheTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { failOnDriverErrors(); }
    // Messages from a suite's own set-up and tear-down.
    void OnTestSuiteEnd(const ::testing::TestSuite&) override { failOnDriverErrors(); }

    static void failOnDriverErrors() {
        for (const std::string& message : takeGlDebugMessages())
            ADD_FAILURE() << "the driver reported an error: " << message;
    }
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    Vantor::Platform::Gpu::requestGlDebugMessages(true);
    ::testing::UnitTest::GetInstance()->listeners().Append(new GlErrorsFailTheTest);
    return RUN_ALL_TESTS();
}
