/*
 * Runs the demo with --profile and checks the comma-separated table it writes, then the ways the
 * option is refused. The table has a header naming the passes and one row per frame, where an
 * empty field means that the pass did not run. A refused option has to end the run with exit code
 * 2 and a message before a log file exists.
 */
#include "support/test_application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

using namespace Vantor::Testing;

namespace {

// getline yields nothing after a trailing comma, so the last empty field is added by hand: "1,2,"
// gives "1", "2" and "". Without it, a row whose last pass did not run would seem one column
// short.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, ','))
        fields.push_back(field);
    if (!line.empty() && line.back() == ',')
        fields.emplace_back();
    return fields;
}

} // namespace

TEST(DemoProfile, HeadlessRunWritesARowOfPositivePassTimesPerFrame) {
    RunFolder run;
    const auto result =
        run.runDemo("--headless --frames 60 --fixed-dt 0.016 --profile p.csv", false);
    ASSERT_EQ(result.exitCode, 0) << result.output;

    const std::vector<std::string> lines = readLines(run / "p.csv");
    ASSERT_EQ(lines.size(), 61u) << "a header and one row per frame";
    const std::vector<std::string> header = fieldsOf(lines[0]);
    ASSERT_FALSE(header.empty());
    EXPECT_EQ(header[0], "frame");
    // The arena loads in the background: its lights may join the columns later in the run.
    for (const char* pass : {"geometry", "combine", "forward", "composite", "text", "present"})
        EXPECT_NE(std::find(header.begin(), header.end(), pass), header.end())
            << pass << " in " << lines[0];

    for (size_t row = 1; row < lines.size(); ++row) {
        const std::vector<std::string> fields = fieldsOf(lines[row]);
        // This has to be fatal: the loop below indexes header with the row's columns.
        ASSERT_EQ(fields.size(), header.size()) << lines[row];
        EXPECT_EQ(fields[0], std::to_string(row));
        EXPECT_FALSE(fields[1].empty()) << "geometry runs in every frame: " << lines[row];
        for (size_t column = 1; column < fields.size(); ++column) {
            if (fields[column].empty())
                continue; // a pass that did not run in this frame
            // stod throws on text that does not start with a number, which also fails the test.
            EXPECT_GT(std::stod(fields[column]), 0.0) << header[column] << " in " << lines[row];
        }
    }
}

TEST(DemoProfile, AProfileThatCannotBeWrittenIsAnErrorWithExitCodeTwo) {
    RunFolder run;
    std::filesystem::create_directory(run / "folder");
    // The path has no parent folder, then names a folder, then is left out; only the last gets the
    // "needs a file" message.
    for (const char* arguments :
         {"--headless --profile missing/p.csv", "--headless --profile folder", "--profile"}) {
        const auto result = run.runDemo(arguments, false);
        EXPECT_EQ(result.exitCode, 2) << arguments;
        EXPECT_NE(result.output.find("vantor_demo: "), std::string::npos) << result.output;
        EXPECT_NE(result.output.find(std::string(arguments) == "--profile" ? "needs a file"
                                                                           : "cannot write"),
                  std::string::npos)
            << result.output;
    }
    EXPECT_FALSE(std::filesystem::exists(run / "vantor_output.log"));
    const auto help = run.runDemo("--help", false);
    EXPECT_NE(help.output.find("--profile FILE"), std::string::npos) << help.output;
}
