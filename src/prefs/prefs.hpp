#pragma once
// The preferences file: one JSON object of text values, read once at start-up and replaced whole
// after every change: each write goes to a temporary file of its own ("prefs.json.tmp.XXXXXX"),
// flushed to disk before it is renamed over the file, and the folder is flushed after the rename.
// Neither a crash, a power loss nor a second writer leaves an empty or partial prefs.json.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.hpp"

namespace vorlo::prefs {

using Map = std::map<std::string, std::string>;

// The largest file read or written: a map of this size is already far beyond what the page keeps.
inline constexpr std::size_t kMaxFileBytes = 64u << 20;

// What start-up found in the file.
struct Loaded {
  Map map;
  // A file was there but gave no map: why (the system's text, or "not a JSON object of texts").
  std::optional<std::string> unusable;
  // Where that file now lies, unchanged but for its mode (0600), or why it could not be moved
  // there. Neither for a folder in the file's place: it holds nothing of ours, and no write can
  // replace it.
  std::optional<std::filesystem::path> kept;
  std::string keep_error;
};

// The map in the file. No file gives an empty map. A file that cannot be read, is not a regular
// file (a link, a FIFO, a device: none is followed or read), is larger than kMaxFileBytes, is not
// UTF-8, or is not exactly one JSON object of strings followed by nothing but white space gives
// an empty map too, and is first moved aside under a name of its own ("prefs.json.unreadable.N", never
// one that exists), so that the next write cannot destroy what it still holds: the unresolved
// sends and conversions among it. Nothing else is written. At start-up, before anything writes.
Loaded load(const std::filesystem::path& path);

// The map in the text of the file, by the same rules as `load`; an empty map for anything else.
Map parse(std::string_view text);

// "{}" for an empty map; otherwise "{", one `  "key": "value"` member per line with "," between
// them, and "}" on its own line, with no newline at the end.
std::string serialize(const Map& map);

// The path with its extension "json" replaced by "json.tmp": the prefix of every temporary file
// (and the single temporary name of earlier versions).
std::filesystem::path temp_path(const std::filesystem::path& path);

// Creates the folder (0700, an existing one of ours tightened to that), writes the text to a fresh
// temporary file of mode 0600, flushes it, renames it over `path` (so an older, wider file is
// replaced by one of the user's alone) and flushes the folder. The process umask is neither read
// nor changed. A map whose text is larger than kMaxFileBytes is refused ("larger than N bytes")
// before anything is written. The error is the system's text of the first step that failed;
// the temporary file is gone either way.
Expected<void, std::string> write(const std::filesystem::path& path, const Map& map);

// Removes temporary files that an interrupted write left next to `path`. At start-up, before
// anything writes.
void remove_stale_temps(const std::filesystem::path& path);

}  // namespace vorlo::prefs
