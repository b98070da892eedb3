#include "platform/system/log.h"

#include <ctime>

namespace Vantor {
namespace {

// One lock for the installed pointer and every write through it, so a log is never removed
// while a line is being written to it.
std::mutex errorLogMutex;
Log* errorLog = nullptr;

} // namespace

Log::~Log() {
    close();
}

void Log::open(const std::string& fileName) {
    std::lock_guard lock(mutex);
    stream.open(fileName, std::ios::out | std::ios::app);
    if (stream.is_open())
        stream << separator << '\n' << std::flush;
}

void Log::logError(std::string_view message) {
    const std::string line = formatErrorLine(static_cast<long long>(std::time(nullptr)), message);
    std::lock_guard lock(mutex);
    if (!stream.is_open())
        return;
    if (!lastMessage.empty() && message == lastMessage) {
        ++repeats;
        return;
    }
    writeRepeatCount();
    lastMessage = message;
    stream << line << '\n' << std::flush;
}

void Log::writeRepeatCount() {
    if (repeats > 0)
        stream << formatRepeatLine(repeats) << '\n' << std::flush;
    repeats = 0;
}

void Log::close() {
    std::lock_guard lock(mutex);
    if (!stream.is_open())
        return;
    writeRepeatCount();
    lastMessage.clear();
    stream << separator << '\n' << std::flush;
    stream.close();
}

bool Log::isOpen() const {
    std::lock_guard lock(mutex);
    return stream.is_open();
}

void setErrorLog(Log* log) {
    std::lock_guard lock(errorLogMutex);
    errorLog = log;
}

void logError(std::string_view message) {
    std::lock_guard lock(errorLogMutex);
    if (errorLog)
        errorLog->logError(message);
}

std::string formatRepeatLine(unsigned long long count) {
    return "(the line above repeated " + std::to_string(count) +
           (count == 1 ? " time)" : " times)");
}

std::string formatErrorLine(long long secondsSinceEpoch, std::string_view message) {
    std::string line = "ERROR:\t";
    line += std::to_string(secondsSinceEpoch);
    line += ":\t";
    line += message;
    return line;
}

} // namespace Vantor
