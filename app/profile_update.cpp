/*
 * Writes given keys into INI text and leaves the other lines as they were, apart from adding a
 * missing line end. The text is split into lines that remember their own ends, and an Updater goes
 * over them in three passes: change the values of keys already there, insert keys missing from a
 * section the text has, then append sections it lacks. The written flags carry from pass to pass
 * and say which entries are done. updateProfileFile wraps this with reading, a temporary file and
 * a rename.
 */
#include "app/profile_update.h"

#include "app/settings.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

namespace Vantor {
namespace {

bool isSpace(char c) {
    // Converted first because isspace is undefined for negative values, which bytes above 0x7F
    // have where char is signed.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool sameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// One line of the file: its text and its end ("\n", "\r\n" or "" for a last line without one).
struct Line {
    std::string text;
    std::string end;
};

std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
    while (!text.empty()) {
        const size_t feed = text.find('\n');
        // With no line feed left, find gives npos and substr takes the rest. "a=1\r\nb=2" becomes
        // "a=1" with the end "\r\n" and "b=2" with an empty end, so joining texts and ends again
        // restores the input exactly.
        std::string_view body = text.substr(0, feed);
        std::string end = feed == std::string_view::npos ? "" : "\n";
        if (!end.empty() && !body.empty() && body.back() == '\r') {
            body.remove_suffix(1);
            end = "\r\n";
        }
        lines.push_back({std::string(body), end});
        text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
    }
    return lines;
}

// Where the reader finds an inline comment: a ';' at the start or after white space.
size_t inlineCommentStart(std::string_view text, size_t from) {
    // The white space condition keeps a ';' inside a value: "a;b" holds no comment, "a ;b" has one
    // at index 2.
    for (size_t i = from; i < text.size(); ++i)
        if (text[i] == ';' && (i == 0 || isSpace(text[i - 1])))
            return i;
    return std::string_view::npos;
}

// A key line as the reader splits it: the key, and where its value starts and ends (the end
// before any inline comment and the white space before it).
struct KeyLine {
    std::string_view key;
    size_t valueStart = 0;
    size_t valueEnd = 0;
};

std::optional<KeyLine> parseKeyLine(std::string_view line) {
    const size_t comment = inlineCommentStart(line, 0);
    const size_t delimiter = line.find_first_of("=:");
    // npos is the largest size_t, so a line without a comment passes the second test; a delimiter
    // inside a comment doesn't count.
    if (delimiter == std::string_view::npos || delimiter > comment)
        return std::nullopt;
    KeyLine parsed;
    parsed.key = trimmed(line.substr(0, delimiter));
    if (parsed.key.empty())
        return std::nullopt;
    size_t start = delimiter + 1;
    // In "width = 80 ; px" the delimiter is at 6 and the comment at 11. Trimming from both sides
    // leaves the value from 8 to 10, the end being one past the last character.
    size_t end = std::min(inlineCommentStart(line, start), line.size());
    while (start < end && isSpace(line[start]))
        ++start;
    while (end > start && isSpace(line[end - 1]))
        --end;
    parsed.valueStart = start;
    parsed.valueEnd = end;
    return parsed;
}

bool readsAs(std::string_view written, const std::string& wanted) {
    if (written == wanted)
        return true;
    // Two spellings of the same number count as equal, so the one in the file can stay. If the
    // wanted value is no integer, only identical text matches.
    const std::optional<int32_t> number = parseProfileInt(wanted);
    return number && parseProfileInt(written) == number;
}

// The state of the walk through the file.
class Updater {
public:
    Updater(std::vector<Line>& lines, std::span<const ProfileEntry> entries)
        : lines(lines), entries(entries), written(entries.size(), false) {}

    void updateKeyLines() {
        bool afterKey = false; // an indented line now continues the value above
        for (size_t index = 0; index < lines.size(); ++index) {
            std::string& text = lines[index].text;
            const std::string_view body = trimmed(text);
            if (body.empty() || body.front() == ';' || body.front() == '#')
                continue;
            // Tested before the header test, so an indented "[x]" below a key is part of its value
            // and opens no section.
            if (afterKey && isSpace(text.front())) {
                noteKeyLine(index); // part of the key above: new keys go after it
                continue;
            }
            if (body.front() == '[') {
                enterSection(body, index);
                afterKey = false;
                continue;
            }
            const std::optional<KeyLine> keyLine = parseKeyLine(text);
            afterKey = keyLine.has_value();
            if (!keyLine)
                continue;
            noteKeyLine(index);
            // The walk goes on after a match, so a key with several lines in its section is
            // brought up to date on each of them.
            for (size_t entry = 0; entry < entries.size(); ++entry)
                if (sameName(entries[entry].section, section) &&
                    sameName(entries[entry].key, keyLine->key)) {
                    replaceValue(text, *keyLine, entries[entry].value);
                    written[entry] = true;
                }
        }
    }

    // Missing keys of sections the file has, after their sections' last key lines, the last
    // line first so earlier positions stay valid.
    void insertMissingKeys(const std::string& lineEnd) {
        std::vector<std::pair<size_t, size_t>> inserts; // (after line, entry)
        for (size_t entry = 0; entry < entries.size(); ++entry) {
            const auto found = std::ranges::find_if(sections, [&](const SectionBlock& block) {
                return sameName(block.name, entries[entry].section);
            });
            if (written[entry] || found == sections.end())
                continue;
            inserts.emplace_back(found->lastLine, entry);
            written[entry] = true;
        }
        std::ranges::stable_sort(inserts,
                                 [](const auto& a, const auto& b) { return a.first > b.first; });
        // Entries of one section keep their order: insert them in reverse.
        for (size_t i = 0; i < inserts.size();) {
            size_t j = i;
            while (j < inserts.size() && inserts[j].first == inserts[i].first)
                ++j;
            const size_t after = inserts[i].first;
            // A last line without an end would otherwise run together with the inserted one.
            if (lines[after].end.empty())
                lines[after].end = lineEnd;
            for (size_t k = j; k-- > i;) {
                const ProfileEntry& entry = entries[inserts[k].second];
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after) + 1,
                             Line{entry.key + '=' + entry.value, lineEnd});
            }
            i = j;
        }
    }

    // Sections the file lacks, in the order their first entry names them.
    void appendMissingSections(const std::string& lineEnd) {
        for (size_t entry = 0; entry < entries.size(); ++entry) {
            if (written[entry])
                continue;
            if (!lines.empty()) {
                if (lines.back().end.empty())
                    lines.back().end = lineEnd;
                if (!trimmed(lines.back().text).empty())
                    lines.push_back({"", lineEnd});
            }
            lines.push_back({"[" + entries[entry].section + "]", lineEnd});
            // Takes every remaining entry of the section, this one included, so the outer loop
            // skips them later and the header is written once.
            for (size_t other = entry; other < entries.size(); ++other)
                if (!written[other] && sameName(entries[other].section, entries[entry].section)) {
                    lines.push_back({entries[other].key + '=' + entries[other].value, lineEnd});
                    written[other] = true;
                }
        }
    }

private:
    struct SectionBlock {
        std::string name;
        // Starts as the header's own line, so a section without keys gets new ones directly below
        // its header.
        size_t lastLine;
    };

    void enterSection(std::string_view header, size_t index) {
        const size_t close = header.find(']');
        section = close == std::string_view::npos
                      ? std::string() // the reader's error line
                      : std::string(trimmed(header.substr(1, close - 1)));
        // A later block of a known section gets no currentBlock: its keys are still updated, but
        // the place for new keys stays in the first block.
        const bool known = std::ranges::any_of(
            sections, [&](const SectionBlock& block) { return sameName(block.name, section); });
        currentBlock.reset();
        if (!known) {
            currentBlock = sections.size();
            sections.push_back({section, index});
        }
    }

    void noteKeyLine(size_t index) {
        if (currentBlock)
            sections[*currentBlock].lastLine = index;
    }

    static void replaceValue(std::string& text, const KeyLine& keyLine, const std::string& value) {
        const std::string_view old = std::string_view(text).substr(
            keyLine.valueStart, keyLine.valueEnd - keyLine.valueStart);
        if (readsAs(old, value))
            return;
        // rest points into text, so the new line is built in a separate string and moved over text
        // only at the end. "width = 80 ; px" with the value 100 becomes "width = 100 ; px".
        const std::string_view rest = std::string_view(text).substr(keyLine.valueEnd);
        std::string replaced(std::string_view(text).substr(0, keyLine.valueStart));
        replaced.append(value);
        // A comment right after the delimiter ("key= ; note") needs white space before it.
        if (keyLine.valueStart == keyLine.valueEnd && !rest.empty() && !isSpace(rest.front()))
            replaced.push_back(' ');
        replaced.append(rest);
        text = std::move(replaced);
    }

    std::vector<Line>& lines;
    std::span<const ProfileEntry> entries;
    std::vector<bool> written;
    std::string section;
    // The first block of each section, in file order.
    std::vector<SectionBlock> sections;
    // The block key lines now extend; none in a later block of a section seen before.
    std::optional<size_t> currentBlock;
};

} // namespace

std::string updateProfileText(std::string_view text, std::span<const ProfileEntry> entries) {
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    // The mark is taken off so a header on the first line starts with '[', and put back in front
    // of the result.
    const bool marked = text.starts_with(byteOrderMark);
    if (marked)
        text.remove_prefix(byteOrderMark.size());
    std::vector<Line> lines = splitLines(text);
    // New lines take the line end of the first line that has one, so a Windows file keeps its
    // style; text without line ends gets "\n".
    const auto firstEnded =
        std::ranges::find_if(lines, [](const Line& line) { return !line.end.empty(); });
    const std::string lineEnd = firstEnded == lines.end() ? "\n" : firstEnded->end;

    Updater updater(lines, entries);
    // The order matters: the first pass finds the sections, the second needs those line numbers
    // before other lines are added, and the third takes an entry still unwritten to mean its
    // section is absent.
    updater.updateKeyLines();
    updater.insertMissingKeys(lineEnd);
    updater.appendMissingSections(lineEnd);

    std::string result(marked ? byteOrderMark : std::string_view());
    for (const Line& line : lines)
        result += line.text + line.end;
    return result;
}

bool updateProfileFile(const std::string& path, std::span<const ProfileEntry> entries,
                       std::string& error) {
    std::string text;
    std::error_code ignored;
    // A file that doesn't exist leaves the text empty, and the entries then make up the whole new
    // file.
    if (std::filesystem::exists(path, ignored)) {
        // Binary mode here and below keeps line ends from being translated.
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            error = "cannot read " + path;
            return false;
        }
        std::ostringstream contents;
        contents << file.rdbuf();
        text = contents.str();
    }
    const std::string updated = updateProfileText(text, entries);
    // Written beside the target and renamed over it, so the old file stays whole if writing fails.
    const std::string temporary = path + ".new";
    {
        // The enclosing block closes this file before the rename, which Windows would refuse for
        // an open file.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << updated;
        // Pushes buffered text out so a write error, such as a full disk, shows in the stream
        // state below.
        file.flush();
        if (!file) {
            error = "cannot write " + temporary;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code renamed;
    std::filesystem::rename(temporary, path, renamed);
    if (renamed) {
        error = "cannot replace " + path + ": " + renamed.message();
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

// The order of this list is the order in which missing keys are added to the file.
std::vector<ProfileEntry> rendererProfileEntries(const Settings& s) {
    const auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
    const std::string section = "Renderer";
    return {
        {section, "i_anisotropyLevel", std::to_string(s.anisotropyLevel)},
        {section, "i_maxNumForwardLights", std::to_string(s.maxNumForwardLights)},
        {section, "i_environmentMapDimensions", std::to_string(s.environmentMapDimensions)},
        {section, "i_environmentMapRenderStepsPerFrame",
         std::to_string(s.environmentMapRenderStepsPerFrame)},
        {section, "b_enableAmbientLight", flag(s.enableAmbientLight)},
        {section, "b_enableBackgroundPass", flag(s.enableBackgroundPass)},
        {section, "b_enableDeferredRendering", flag(s.enableDeferredRendering)},
        {section, "b_enableForwardRendering", flag(s.enableForwardRendering)},
        {section, "i_enableScreenSpaceReflections", std::to_string(s.enableScreenSpaceReflections)},
        {section, "b_enableMotionBlur", flag(s.enableMotionBlur)},
        {section, "b_enableLensFlare", flag(s.enableLensFlare)},
        {section, "b_enableToneMapping", flag(s.enableToneMapping)},
        {section, "b_enableBloom", flag(s.enableBloom)},
        {section, "b_enableAntialiasing", flag(s.enableAntialiasing)},
        {section, "b_enableAmbientOcclusion", flag(s.enableAmbientOcclusion)},
        {section, "b_enableCascadedShadowMaps", flag(s.enableCascadedShadowMaps)},
        {section, "b_enablePointLightShadows", flag(s.enablePointLightShadows)},
        {section, "b_enableSubsurfaceScattering", flag(s.enableSubsurfaceScattering)},
    };
}

} // namespace Vantor
