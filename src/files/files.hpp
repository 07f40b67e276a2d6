#pragma once
// File export: `export_file` saves content from the page at a place the user picks in the save
// dialog, and `log_export` saves the newest log files, joined and with secrets redacted.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/expected.hpp"
#include "base/api_error.hpp"
#include "shell/shell.hpp"

namespace vorlo::files {

inline constexpr std::string_view kTarget = "vorlo_wallet_desktop_lib::files";
inline constexpr std::size_t kContentLimit = 33'554'432;  // 32 MiB after decoding

// ---- File export ----

// The suggested name made safe for the save dialog: letters and digits of any script, space,
// "-", "." and "_" stay, anything else becomes "_"; spaces then dots are trimmed from both ends;
// at most 96 characters; "export" when nothing is left.
std::string clean_export_name(std::string_view name);

// The dialog's filters for a cleaned name: one filter chosen by its extension, or none when the
// name has no extension.
std::vector<shell::FileFilter> export_filters(std::string_view clean_name);

// Strict RFC 4648 base64 (standard alphabet, canonical "=" padding, nothing else); none when
// the text is not exactly such base64.
std::optional<std::string> decode_base64(std::string_view text);

// The bytes to write for the page's `content` and `encoding`: base64 ("base64") decoded
// strictly, any other encoding or none taken as it is; errors "export: bad base64" and
// "export: too large" (over kContentLimit).
Result<std::string> decode_export_content(std::string content, std::optional<std::string_view> encoding);

// Asks for a location with the save dialog and writes `content` there: true when written, false
// when the user cancelled. Blocks; run it on the blocking pool.
Result<bool> save_export_file(shell::Shell& shell, std::string content, std::string_view name);

// The command body: decoding and the size check happen before any dialog opens. Runtime worker.
shell::Task<Result<bool>> export_file(shell::Shell& shell, std::string name, std::string content,
                                      std::optional<std::string> encoding);

// ---- Log export ----

inline constexpr std::string_view kLogPrefix = "vorlo-wallet-desktop.log";
inline constexpr std::size_t kLogFilesExported = 3;
inline constexpr std::size_t kLogBudget = 2'097'152;  // bytes of log text, shared by all files

// The identity lines of the export's header.
struct LogExportInfo {
  std::string version;
  std::string build;
  std::string platform;
  std::string user_agent;
};

// The assembled export: its text and the name proposed for it.
struct LogExport {
  std::string text;
  std::string default_name;
};

// One entry of a folder listing: its name, or the error that kept it from being read.
using FolderEntry = Expected<std::string, std::error_code>;

// Lists `folder` entry by entry ("." and ".." left out). An entry that cannot be read stands in
// the list as its error and the listing goes on; a folder that cannot be opened gives none.
std::vector<FolderEntry> list_folder(const std::filesystem::path& folder);

// The entries of `folder` whose names start with the log file prefix, in ascending order.
// Entries that could not be read and names that are not valid UTF-8 are skipped.
std::vector<std::filesystem::path> log_file_filter(const std::filesystem::path& folder,
                                                   const std::vector<FolderEntry>& entries);
std::vector<std::filesystem::path> log_file_filter(const std::filesystem::path& folder);

// Reads the newest log files of `folder` (a missing folder gives none) and joins them under the
// header, oldest first, redacted. The text budget is spent newest file first; a file that does
// not fit keeps its end from the first whole line on, and older files then get no section.
LogExport assemble_log_export(const std::filesystem::path& folder, const LogExportInfo& info);

// Applies the redaction rules, in order, to `text` (valid UTF-8).
std::string redact(std::string_view text);

// Resolves nothing itself: `log_dir` is the resolved log folder or the reason it could not be.
// Blocks (files, the save dialog); run it on the blocking pool.
Result<bool> export_logs_blocking(shell::Shell& shell, const Expected<std::filesystem::path, std::string>& log_dir,
                                  const LogExportInfo& info);

// The command body. Runtime worker.
shell::Task<Result<bool>> log_export(shell::Shell& shell, Expected<std::filesystem::path, std::string> log_dir,
                                     LogExportInfo info);

}  // namespace vorlo::files
