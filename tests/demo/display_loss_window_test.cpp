// The X server dies under a running demo: the process ends by itself, promptly, with a log line
// and the closing separator, not by a signal and not hanging.
#include "support/test_application.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

using namespace Vantor::Testing;

TEST(DisplayLoss, KillingTheXServerEndsTheRunWithItsLogClosed) {
    if (std::system("command -v Xvfb > /dev/null") != 0)
        GTEST_SKIP() << "needs Xvfb";
    RunFolder run;
    // A server of its own, on a display number it reports once it listens; the demo runs on it
    // until it has drawn a few frames, then the server is killed. `timeout` ends a hung demo.
    writeFile(run / "lose_display.sh",
              "cd '" + run.path().string() +
                  "' || exit 99\n"
                  "exec 3> display.txt\n"
                  "Xvfb -displayfd 3 -nolisten tcp > xvfb.txt 2>&1 &\n"
                  "server=$!\n"
                  "exec 3>&-\n"
                  "for i in $(seq 100); do [ -s display.txt ] && break; sleep 0.1; done\n"
                  "DISPLAY=:$(cat display.txt) XDG_DATA_HOME='" +
                  run.dataHome().string() + "' timeout -s KILL 120 '" + VANTOR_DEMO_BINARY +
                  "' --frames 100000 --fixed-dt 0.02 --profile profile.csv > output.txt 2>&1 &\n"
                  "demo=$!\n"
                  "for i in $(seq 1200); do\n"
                  "  [ -f profile.csv ] && [ \"$(wc -l < profile.csv)\" -gt 3 ] && break\n"
                  "  sleep 0.1\n"
                  "done\n"
                  "kill -KILL $server\n"
                  "wait $demo\n");
    const int status = std::system(("bash '" + (run / "lose_display.sh").string() + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    const int exitCode = WEXITSTATUS(status);
    EXPECT_EQ(exitCode, 1) << "128 + n is a death by signal n; " << readFile(run / "output.txt");
    const auto lines = run.logLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[lines.size() - 2].find("The connection to the display was lost"),
              std::string::npos)
        << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), "-------------------");
    EXPECT_LT(lines.size(), 20u);
}
