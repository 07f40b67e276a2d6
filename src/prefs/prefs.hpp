#pragma once
// The preferences file: one JSON object of text values, read once at start-up and replaced whole
// (through "prefs.json.tmp" and a rename) after every change.

#include <filesystem>
#include <map>
#include <string>

#include "base/expected.hpp"

namespace vorlo::prefs {

using Map = std::map<std::string, std::string>;

// The map in the file, or an empty map when the file is missing or unreadable, is not UTF-8, or
// is not exactly one JSON object of strings followed by nothing but white space. Never writes.
Map load(const std::filesystem::path& path);

// "{}" for an empty map; otherwise "{", one `  "key": "value"` member per line with "," between
// them, and "}" on its own line, with no newline at the end.
std::string serialize(const Map& map);

// The path with its extension "json" replaced by "json.tmp".
std::filesystem::path temp_path(const std::filesystem::path& path);

// Creates the folder, writes the text to the temporary file and renames it over `path`. The
// error is the system's text of the first step that failed.
Expected<void, std::string> write(const std::filesystem::path& path, const Map& map);

}  // namespace vorlo::prefs
