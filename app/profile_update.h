#pragma once

#include "graphics/settings.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor {

// A key of an initialization file and the value to write for it.
struct ProfileEntry {
    std::string section;
    std::string key;
    std::string value;
};

// The text of an initialization file with `entries` written into it, every other byte kept:
// comments, blank lines, unknown keys, the order of lines, their ends (LF or CRLF) and a
// leading byte-order mark.
// - Sections and keys match without regard to case, as the reader matches them. A key line
//   gets its new value in place, keeping the key's spelling, the text around the delimiter and
//   an inline "; comment"; a key that stands several times in its section is changed each time.
//   A value the reader already reads as the new one (" 1 ; on" for 1) is left as written.
// - A key its section lacks goes after the section's last key line (of its first block); a
//   missing section is added at the end of the text, after a blank line.
// - Lines the reader takes as the continuation of the value above (indented lines after a key)
//   and lines without a delimiter are never taken for keys.
// New lines use the file's line end (that of its first line), LF for a file without one.
std::string updateProfileText(std::string_view text, std::span<const ProfileEntry> entries);

// Writes `entries` into the file at `path` as updateProfileText does; a missing file is made.
// The new text goes to a temporary file beside it that then replaces the file, so a failed
// write leaves the old file whole. False, with `error` saying why, on failure.
bool updateProfileFile(const std::string& path, std::span<const ProfileEntry> entries,
                       std::string& error);

// The "Renderer" keys with the values of `settings`, as the settings reader names them.
std::vector<ProfileEntry> rendererProfileEntries(const Settings& settings);

} // namespace Vantor
