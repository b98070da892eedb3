/*
 * Gives tests a scratch folder, a global application that logs into it, and a way to run the demo
 * program as a separate process. The classes undo their change on destruction: the folder is
 * deleted, the earlier application or working directory is put back. Objects that replace the same
 * global state must therefore be destroyed in reverse order. `loggedErrorsIn` turns a log file
 * back into the list of its error messages.
 */
#include "support/test_application.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace Vantor::Testing {

// The process id keeps parallel test processes apart and the counter separates folders within one
// process. Ids get reused, so a folder left by an earlier process is removed first.
TempFolder::TempFolder() {
    static std::atomic<int> counter{0};
    folder = std::filesystem::temp_directory_path() /
             ("vantor_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
}

TempFolder::~TempFolder() {
    // A test may have taken rights away from the folder, which would block the removal, so the
    // owner's are added back. The error code overloads are used because a destructor must not
    // throw.
    std::error_code error;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(folder, error);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A newline at the end of the file adds no empty last line, and a file that cannot be read gives
// no lines.
std::vector<std::string> readLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::istringstream text(readFile(path));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TestApplication::TestApplication() : previous(gApplication) {
    log.open((folder / "vantor_output.log").string());
    setApplication(this);
}

TestApplication::~TestApplication() {
    setApplication(previous);
}

std::vector<std::string> TestApplication::loggedErrors() const {
    return loggedErrorsIn(folder.path() / "vantor_output.log");
}

std::vector<std::string> loggedErrorsIn(const std::filesystem::path& logFile) {
    std::vector<std::string> messages;
    const std::string repeatLine = "(the line above repeated ";
    for (const std::string& line : readLines(logFile)) {
        // A repeat count stands for that many more copies of the message before it.
        if (line.rfind(repeatLine, 0) == 0 && !messages.empty()) {
            // A copy, because `insert` must not be given a reference into the vector it is
            // growing.
            const std::string message = messages.back();
            messages.insert(messages.end(), std::stoull(line.substr(repeatLine.size())), message);
            continue;
        }
        if (line.rfind("ERROR:\t", 0) != 0)
            continue;
        // The search starts at 7, just past "ERROR:" and its tab. "ERROR:", tab, "a", tab, "b"
        // gives "b"; without a second tab the whole line is kept.
        const auto tab = line.find('\t', 7);
        messages.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
    }
    return messages;
}

} // namespace Vantor::Testing

namespace Vantor::Testing {

// Links instead of copies: the demo finds its data under the run folder, while files it creates
// beside them land in the temporary one. An entry missing from the runtime folder is skipped.
RunFolder::RunFolder() {
    const std::filesystem::path runtime = VANTOR_RUNTIME_DIR;
    for (const char* entry : {"Shaders", "Assets"}) {
        if (std::filesystem::exists(runtime / entry))
            std::filesystem::create_directory_symlink(runtime / entry, folder / entry);
    }
    std::filesystem::create_directories(dataHome());
}

RunFolder::Result RunFolder::runDemo(const std::string& arguments, bool display,
                                     const std::string& environment) const {
    const std::filesystem::path output = folder / "demo_output.txt";
    std::string command = "cd '" + folder.path().string() + "' && env ";
    if (!display)
        command += "-u DISPLAY ";
    // `environment` and `arguments` are not quoted, so the shell splits them and each can hold
    // several items. XDG_DATA_HOME comes after `environment` and wins if both set it.
    command += environment + " XDG_DATA_HOME='" + dataHome().string() + "' '" +
               std::string(VANTOR_DEMO_BINARY) + "' " + arguments + " > '" + output.string() +
               "' 2>&1";
    const int status = std::system(command.c_str());
    Result result;
    // `std::system` returns a wait status, not an exit code; -1 stands for anything but a normal
    // exit.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = readFile(output);
    return result;
}

// The working directory belongs to the whole process, so other threads see the change too. The old
// one is saved before the switch, which throws if `path` cannot be entered.
WorkingDirectory::WorkingDirectory(const std::filesystem::path& path)
    : previous(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
}

WorkingDirectory::~WorkingDirectory() {
    std::filesystem::current_path(previous);
}

} // namespace Vantor::Testing
