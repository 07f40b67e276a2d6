#pragma once
// The updater's file work below install_package: names checked before they touch the disk, the
// package unpacked in-process, and writes made durable before anything depends on them.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"

namespace vorlo::updater::detail {

// Every file and folder the updater keeps in the install folder starts with this: the journal
// (and its temporary), the staging folders, the lock and the record of the installed version.
// A package may not carry such a name anywhere.
inline constexpr std::string_view kOwnPrefix = ".vorlo-update";
inline constexpr std::string_view kJournalName = ".vorlo-update.journal";
inline constexpr std::string_view kStagingPrefix = ".vorlo-update-";
inline constexpr std::string_view kLockName = ".vorlo-update.lock";
inline constexpr std::string_view kInstalledName = ".vorlo-update.installed";

// The text of an errno value.
std::string os_error(int err);

// A name of the package or the journal as a path below the install folder: not absolute, no ".."
// part, no control character; "." and empty parts are dropped. Fails when nothing is left.
Expected<std::filesystem::path, std::string> checked_relative(std::string_view name);

// fsync of a file or folder, so that what it holds (or the names in it) survive a power loss.
Expected<void, std::string> sync_path(const std::filesystem::path& path);

// Writes `text` to `path` through a temporary beside it, synced, then renamed into place and the
// folder synced: afterwards the file holds either its old or its whole new text.
Expected<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view text);

// An unpacked package: its files and folders relative to its root, folders before what they hold.
struct Unpacked {
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> dirs;
};

// Unpacks a gzip tar archive into the empty folder `into`. Only plain files and folders are
// accepted, by checked names that are not the updater's own (kOwnPrefix) at any depth; a file's
// mode keeps only its rwx bits (under the process umask).
// Every file and folder written is synced.
Expected<Unpacked, std::string> unpack_package(std::string_view archive, const std::filesystem::path& into);

}  // namespace vorlo::updater::detail
