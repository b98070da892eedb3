/*
 * Keeps a CSV file of pass times up to date frame by frame. Each frame first adds its unseen
 * passes as columns, then either appends one row or, if the header changed, writes the whole file
 * again from the rows kept in memory.
 */
#include "graphics/pass_profile_csv.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Vantor {

bool PassProfileCsv::open(const std::string& filePath, std::string& message) {
    path = filePath;
    passNames.clear();
    rows.clear();
    file = std::ofstream(path, std::ios::trunc);
    if (!file) {
        message = "cannot write the profile file '" + path + "': " + std::strerror(errno);
        return false;
    }
    writeHeader();
    file.flush();
    return true;
}

void PassProfileCsv::addFrame(uint64_t frameNumber, const FramePassTimes& times) {
    // Columns are added before the row is made, so the row has room for the frame's new passes.
    const bool newColumns = addColumns(times);
    Row row{frameNumber, std::vector<double>(passNames.size(), -1.0)};
    for (size_t i = 0; i < passNames.size(); ++i)
        if (const PassTime* pass = times.find(passNames[i]))
            row.milliseconds[i] = pass->milliseconds;
    rows.push_back(std::move(row));
    if (newColumns)
        rewrite();
    else
        writeRow(rows.back());
    // Flushed each frame, so the file can be read while frames are still being added.
    file.flush();
}

bool PassProfileCsv::addColumns(const FramePassTimes& times) {
    bool added = false;
    for (const PassTime& pass : times.passes()) {
        if (std::ranges::find(passNames, pass.name) == passNames.end()) {
            passNames.push_back(pass.name);
            added = true;
        }
    }
    return added;
}

void PassProfileCsv::rewrite() {
    file = std::ofstream(path, std::ios::trunc);
    writeHeader();
    for (const Row& row : rows)
        writeRow(row);
}

void PassProfileCsv::writeHeader() {
    file << "frame";
    for (const std::string& name : passNames)
        file << ',' << name;
    file << '\n';
}

void PassProfileCsv::writeRow(const Row& row) {
    file << row.frame;
    char field[32];
    for (size_t i = 0; i < passNames.size(); ++i) {
        // Rows older than a column are shorter than the header. With three columns, a row 7
        // holding 1 and 2 becomes "7,1.0000,2.0000,".
        const double milliseconds = i < row.milliseconds.size() ? row.milliseconds[i] : -1.0;
        file << ',';
        if (milliseconds >= 0.0) {
            std::snprintf(field, sizeof(field), "%.4f", milliseconds);
            file << field;
        }
    }
    file << '\n';
}

} // namespace Vantor
