// The engine's folders form layers: a folder includes only from the folders listed for it here,
// which sit below it. Every source file's includes are checked against this table, so an include
// that reaches up (low-level code naming the application, say) fails with its file and line.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Folders = std::set<std::string>;

// Bottom to top. `shaders` holds the binding slots that C++ and GLSL share. `input_signatures`
// holds the headers the build generates from the vertex signatures under shaders/.
const std::map<std::string, Folders> allowedIncludes = {
    {"shaders", {}},
    {"platform", {"shaders"}},
    {"input_signatures", {}},
    {"events", {"platform"}},
    {"simulation", {"platform"}},
    {"entities", {"events", "simulation", "platform"}},
    {"input", {"platform"}},
    {"cameras", {"input", "simulation", "platform"}},
    {"scenes", {"entities", "events", "cameras", "simulation", "platform"}},
    {"graphics", {"platform", "shaders", "input_signatures"}},
    {"assets", {"graphics", "simulation", "platform", "shaders"}},
    {"effects", {"assets", "graphics", "simulation", "platform", "shaders"}},
    {"renderer",
     {"effects", "assets", "graphics", "scenes", "entities", "cameras", "events", "input",
      "simulation", "platform", "shaders"}},
    {"sky",
     {"renderer", "effects", "assets", "graphics", "scenes", "entities", "cameras", "events",
      "input", "simulation", "platform", "shaders"}},
    {"app",
     {"renderer", "effects", "sky", "assets", "graphics", "scenes", "entities", "cameras", "events",
      "input", "simulation", "platform", "shaders"}},
    {"demo",
     {"app", "renderer", "effects", "sky", "assets", "graphics", "scenes", "entities", "cameras",
      "events", "input", "simulation", "platform", "shaders"}},
    {"tools", {"assets", "graphics", "simulation", "platform", "shaders"}},
};

// Folders whose files are not part of the layers: the tests and benchmarks may use anything.
const Folders unlayered = {"tests", "bench", "cmake", "scripts", ".ci", ".git"};

struct Include {
    std::string file;
    int line;
    std::string folder;
};

// The folder of `#include "folder/..."`; empty for any other line.
std::string includedFolder(std::string_view line) {
    constexpr std::string_view directive = "#include \"";
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || !line.substr(start).starts_with(directive))
        return {};
    const std::string_view path = line.substr(start + directive.size());
    const size_t slash = path.find('/');
    const size_t quote = path.find('"');
    if (slash == std::string_view::npos || (quote != std::string_view::npos && quote < slash))
        return {};
    return std::string(path.substr(0, slash));
}

std::vector<Include> folderIncludes(const std::filesystem::path& file) {
    std::vector<Include> found;
    std::ifstream stream(file);
    std::string text;
    for (int line = 1; std::getline(stream, text); ++line)
        if (std::string folder = includedFolder(text); !folder.empty())
            found.push_back({file.string(), line, std::move(folder)});
    return found;
}

bool isSource(const std::filesystem::path& file) {
    static const Folders extensions = {".cpp", ".h", ".glsl"};
    return extensions.contains(file.extension().string());
}

// Depth-first search for a cycle through `folder`; `path` holds the folders being visited.
bool reachesCycle(const std::string& folder, std::vector<std::string>& path, Folders& done) {
    if (std::find(path.begin(), path.end(), folder) != path.end()) {
        path.push_back(folder);
        return true;
    }
    if (done.contains(folder))
        return false;
    path.push_back(folder);
    for (const std::string& below : allowedIncludes.at(folder))
        if (reachesCycle(below, path, done))
            return true;
    path.pop_back();
    done.insert(folder);
    return false;
}

TEST(LayeringTest, TheAllowedIncludesFormNoCycle) {
    Folders done;
    for (const auto& [folder, below] : allowedIncludes) {
        for (const std::string& target : below)
            EXPECT_TRUE(allowedIncludes.contains(target)) << folder << " -> " << target;
        std::vector<std::string> path;
        ASSERT_FALSE(reachesCycle(folder, path, done)) << "cycle through " << path.back();
    }
}

TEST(LayeringTest, EverySourceIncludesOnlyFromTheFoldersBelowIt) {
    const std::filesystem::path root = VANTOR_SOURCE_DIR;
    size_t checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        const std::string folder = entry.path().filename().string();
        if (!entry.is_directory() || unlayered.contains(folder) || folder.starts_with("build"))
            continue;
        const auto layer = allowedIncludes.find(folder);
        ASSERT_NE(layer, allowedIncludes.end())
            << "the folder " << folder << "/ has no place in the layers of this test";
        for (const auto& file : std::filesystem::recursive_directory_iterator(entry.path())) {
            if (!file.is_regular_file() || !isSource(file.path()))
                continue;
            ++checked;
            for (const Include& include : folderIncludes(file.path()))
                EXPECT_TRUE(include.folder == folder || layer->second.contains(include.folder))
                    << include.file << ":" << include.line << " includes from " << include.folder
                    << "/, which " << folder << "/ may not use";
        }
    }
    EXPECT_GT(checked, 0u) << "no sources found under " << root;
}

} // namespace
