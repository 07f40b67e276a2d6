/*
 * Saves content handed over by the page to a file the user picks. The content is decoded and
 * measured first, so bad base64 or an oversized export fails before a dialog opens. The dialog and
 * the write then run as one blocking job, with the suggested name cleaned and its file filter
 * derived from the cleaned name. Failures come back as prefixed error results, while a cancelled
 * dialog is a success holding false.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include <sodium.h>

#include "files/detail/pcre.hpp"
#include "files/files.hpp"

#include "base/utf8.hpp"
#include "log/log.hpp"

namespace vorlo::files {
namespace {

constexpr std::size_t kNameChars = 96;

// Anything that is not a letter or digit of some script (Alphabetic, Nd, Nl, No) or one of the
// four kept punctuation characters.
const detail::Pattern& name_reject_pattern() {
  // Compiled once, on the first call, and shared afterwards; replace_all uses its own match data
  // per call, so threads may share it.
  static const detail::Pattern pattern(R"([^\p{Alphabetic}\p{Nd}\p{Nl}\p{No} ._-])");
  return pattern;
}

std::string_view trim_char(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

// The text after the last dot, with ASCII letters lowered: "a.tar.GZ" gives "gz". A name whose
// only dot comes first, such as ".csv", has no extension.
std::optional<std::string> extension_of(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string ext(name.substr(dot + 1));
  for (auto& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

std::string_view filter_label(std::string_view ext) {
  if (ext == "csv") return "CSV";
  if (ext == "png") return "PNG";
  if (ext == "txt") return "Metin";
  if (ext == "json") return "JSON";
  return "Dosya";
}

Result<void> write_file(const std::string& path, const std::string& content) {
  // An existing file is emptied here, before the first byte is written; the umask narrows the 0666
  // mode of a new one.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(ipc_error_from_message(std::string("write: ") + std::strerror(errno)));
  std::size_t done = 0;
  while (done < content.size()) {
    // write may accept fewer bytes than asked, so each round continues from done, and a call
    // interrupted by a signal is simply repeated.
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may overwrite errno, so the cause is saved first.
      int err = errno;
      ::close(fd);
      return fail(ipc_error_from_message(std::string("write: ") + std::strerror(err)));
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result decides success too.
  if (::close(fd) != 0) return fail(ipc_error_from_message(std::string("write: ") + std::strerror(errno)));
  return {};
}

}  // namespace

std::string clean_export_name(std::string_view name) {
  // Invalid UTF-8 is replaced first because replace_all requires valid input. A slash is not among
  // the kept characters, so " ../a/b.csv " becomes " .._a_b.csv " here and "_a_b.csv" after the
  // trims.
  std::string mapped = name_reject_pattern().replace_all(replace_invalid_utf8(name), "_");
  std::string_view trimmed = trim_char(trim_char(mapped, ' '), '.');
  // A name of only dots or only spaces ends up here, so the dialog still gets a usable suggestion.
  if (trimmed.empty()) return "export";
  return std::string(first_chars(trimmed, kNameChars));
}

std::vector<shell::FileFilter> export_filters(std::string_view clean_name) {
  auto ext = extension_of(clean_name);
  if (!ext) return {};
  return {shell::FileFilter{std::string(filter_label(*ext)), {*ext}}};
}

std::optional<std::string> decode_base64(std::string_view text) {
  // libsodium's decoder takes every byte past ASCII for "/": the alphabet is checked here.
  const bool alphabet = std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
  });
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure and repeated calls are fine.
  if (!alphabet || sodium_init() < 0) return std::nullopt;
  // Room for the largest possible result: 8 characters reserve 9 bytes and decode to at most 6.
  // The real length arrives in len and the string is cut to it below.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  // No characters are ignored and the whole text must be consumed: line breaks, missing
  // padding and non-zero unused bits are all refusals.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

Result<std::string> decode_export_content(std::string content, std::optional<std::string_view> encoding) {
  std::string bytes;
  // Any other encoding value, like none at all, means the text is written as it stands.
  if (encoding && *encoding == "base64") {
    auto decoded = decode_base64(content);
    if (!decoded) return fail(ipc_error_from_message("export: bad base64"));
    bytes = std::move(*decoded);
    // Swapping with an empty string releases the encoded text's buffer, which clear() would be
    // free to keep.
    std::string().swap(content);
  } else {
    bytes = std::move(content);
  }
  // The limit applies to the bytes to be written, so base64 text itself may be about a third
  // longer.
  if (bytes.size() > kContentLimit) return fail(ipc_error_from_message("export: too large"));
  return bytes;
}

Result<bool> save_export_file(shell::Shell& shell, std::string content, std::string_view name) {
  shell::SaveDialogOptions options;
  options.default_name = clean_export_name(name);
  options.filters = export_filters(options.default_name);
  auto chosen = shell.dialogs().save_file(options);
  if (!chosen.ok()) return fail(ipc_error_from_message("path: " + chosen.error()));
  if (!chosen.value()) return false;
  const std::string& path = *chosen.value();
  // The path goes straight to open, so a relative one, which would resolve against the process's
  // working directory, is refused.
  if (path.empty() || path[0] != '/') return fail(ipc_error_from_message("path: not a local file path"));
  auto written = write_file(path, content);
  std::string().swap(content);
  if (!written.ok()) return fail(written.error());
  log::info(kTarget, "dışa aktarıldı", {{"file", path}});
  return true;
}

shell::Task<Result<bool>> export_file(shell::Shell& shell, std::string name, std::string content,
                                      std::optional<std::string> encoding) {
  std::optional<std::string_view> how;
  // This view points into encoding, a parameter kept in the coroutine frame, so it is valid
  // throughout the decoding.
  if (encoding) how = *encoding;
  auto decoded = decode_export_content(std::move(content), how);
  if (!decoded.ok()) co_return fail(std::move(decoded).error());
  std::string bytes = std::move(decoded).value();
  // The job holds only pointers into this frame, which stays alive while the job runs: GCC 12
  // relocates non-trivial init-captures of lambdas inside coroutines bytewise.
  std::string suggested = std::move(name);
  // bytes is moved from when the job runs and must not be read after the co_await.
  auto job = [shell_ptr = &shell, bytes_ptr = &bytes, name_ptr = &suggested] {
    return save_export_file(*shell_ptr, std::move(*bytes_ptr), *name_ptr);
  };
  Result<bool> result = false;
  // An exception from the job or from scheduling it becomes an error result, so the caller has one
  // failure path to handle.
  try {
    result = co_await shell.runtime().run_blocking(std::move(job));
  } catch (const std::exception& e) {
    result = fail(ipc_error_from_message(std::string("export: ") + e.what()));
  } catch (...) {
    result = fail(ipc_error_from_message("export: blocking task failed"));
  }
  co_return result;
}

}  // namespace vorlo::files
