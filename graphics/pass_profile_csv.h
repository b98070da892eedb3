#pragma once

#include "graphics/pass_profiler.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace Vantor {

// Writes one row a frame to a CSV file: the frame number, then the milliseconds of each pass,
// under a header that names the passes. A pass first seen after rows were written adds a column:
// the file is written anew, the earlier rows leaving that column empty. A frame without a pass
// leaves its field empty too.
class PassProfileCsv {
public:
    // False, with the reason in `message`, when the file cannot be written.
    bool open(const std::string& filePath, std::string& message);
    void addFrame(uint64_t frameNumber, const FramePassTimes& times);
    const std::vector<std::string>& columns() const { return passNames; }

private:
    struct Row {
        uint64_t frame;
        std::vector<double> milliseconds; // by column; negative where the pass did not run
    };

    bool addColumns(const FramePassTimes& times);
    void rewrite();
    void writeHeader();
    void writeRow(const Row& row);

    std::string path;
    std::ofstream file;
    std::vector<std::string> passNames;
    std::vector<Row> rows;
};

} // namespace Vantor
