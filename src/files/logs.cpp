#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <exception>
#include <system_error>

#include "base/utf8.hpp"
#include "files/detail/pcre.hpp"
#include "files/files.hpp"

namespace vorlo::files {
namespace {

// A rule's pattern and its replacement ("$1", "$2": capture groups; all else literal).
struct RedactionRule {
  detail::Pattern pattern;
  std::string_view replacement;
};

// Word characters of the Unicode word boundary: letters (Alphabetic), marks, decimal digits,
// connector punctuation such as "_", and the joiners. "\b" is spelled out with this class (and
// "\s" as White_Space) so that the rules keep the same meaning whatever PCRE2's own \w and \s
// cover in a given release.
#define VORLO_WORD R"([\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\p{Join_Control}])"
// White space, or the log line's escape for a line break, return or tab (the line writer escapes
// a line break, JSON inside a value escapes all three).
#define VORLO_SPACE R"((?:\p{White_Space}|\\(?-i:[nrt])))"
// Where a key word starts: at the start of a word; after "_" or "-" that follow an ASCII letter
// or digit (the end of a compound name: access_token, Set-Cookie; the words before it stay as
// they are); at a capital after a small letter or digit (camelCase: oldPin); or right after the
// log's escape for a line break, return or tab, as after the white space it stands for (its
// letter would otherwise count as the word the key ends). The capitals are those that begin a
// key word: any capital would make every capital a place to try the rule.
#define VORLO_KEY_START \
  "(?:(?<!" VORLO_WORD ")|(?<=[A-Za-z0-9][_-])|(?<=(?-i:[a-z0-9]))(?-i:(?=[ACDOPSTX]))|(?<=\\\\(?-i:[nrt])))"
// A key word and an optional "_code" or "Code" (pin_code, otpCode).
#define VORLO_KEY                                                                                      \
  VORLO_KEY_START                                                                                      \
  "(?:_barong_session|csrf[_-]?token|x-csrf-token|device_token|password|otp_code|otp|pin|token|secret|" \
  "cookie|authorization)(?:[_-]code|(?-i:Code))?"
// "=", ":" or the "=>" of Ruby and Perl hashes.
#define VORLO_SEPARATOR VORLO_SPACE "*(?:=>|[=:])" VORLO_SPACE "*"
// An authorization scheme word that stays before the credential.
#define VORLO_SCHEME                                                                                  \
  "(?:basic|bearer|concealed|digest|dpop|gnap|hoba|mutual|negotiate|ntlm|oauth|privatetoken|scram-sha-1|" \
  "scram-sha-256|token|vapid|aws4-hmac-sha256)" VORLO_SPACE "+"
// A value ends at white space, ",", ";", a quote, or an escaped quote (\" in JSON inside a
// value); "\\" is an escaped backslash. Any other backslash is part of the value, also one before
// n, r or t: the line writer leaves a backslash as it is, so C:\temp or pin=12\n34 cannot be told
// from an escape, and a value cut at one would leave the rest of a secret in the export.
#define VORLO_VALUE R"re((?:[^\p{White_Space},;"'\\]++|\\\\|\\(?!["']))++)re"
// The quote that may open a value: a quote, or an escaped one (\" in JSON inside a value).
#define VORLO_OPEN_QUOTE R"re((?:\\*+["'])?)re"
// The inside of a string in escaped quotes (\"...\"), the string itself inside JSON text.
#define VORLO_ESCAPED_STRING R"re((?:[^\\"\n]++|\\[^\\"\n]|\\\\(?:\\\\|\\"|\\[^\\"\n]|[^\\"\n])))re"
// An authorization credential: a list of name=value parameters (Digest, AWS4-HMAC-SHA256...),
// else one value. A quoted parameter value (in quotes or escaped quotes) that does not close on
// its line runs to the line's end.
#define VORLO_AUTH_PARAM                                                                               \
  R"re([A-Za-z0-9!#$%&*+.^_`|~-]++[\t ]*+=[\t ]*+(?:"(?:[^"\\\n]++|\\.)*+(?:"|[^\n]*+)|\\")re"          \
  VORLO_ESCAPED_STRING R"re(*+(?:\\"|[^\n]*+)|)re" VORLO_VALUE ")"
#define VORLO_CREDENTIAL "(?:" VORLO_AUTH_PARAM "(?:[\\t ]*+,[\\t ]*+" VORLO_AUTH_PARAM ")*+|" VORLO_VALUE ")"
// Quoted strings, and a JSON array or object of up to four levels with the strings in it. Every
// repeat is possessive: none keeps state per character, so a value of any length is matched
// within the engine's stack.
#define VORLO_STRINGS R"re("(?:[^"\\\n]++|\\.)*+"|'(?:[^'\\\n]++|\\.)*+')re"
#define VORLO_NEST(inner) R"re([\[{](?:[^\[\]{}"'\\\n]++|\\.|)re" VORLO_STRINGS inner R"re()*+[\]}])re"
#define VORLO_STRUCTURE VORLO_NEST("|" VORLO_NEST("|" VORLO_NEST("|" VORLO_NEST(""))))

// 1. A key name (any case) and its value. Either as a JSON member, the name in quotes (", ' or
//    the \" of JSON inside a quoted string) before its colon: a string value becomes
//    "[redacted]" in its quotes, an array or object becomes [redacted] (one nested deeper, or
//    not closed on its line, up to the line's end), a string that does not close on its line
//    is redacted to the line's end, and any other value but null, true and false becomes
//    [redacted]. Or as name, "=", ":" or "=>" and the value: the optional opening quote (double,
//    single or escaped) and the value up to white space, ",", ";" or a quote become "[redacted]"; an authorization
//    scheme word (Bearer, Basic...) before the value stays. An authorization value keeps no
//    other word: an unknown scheme goes with its credential, and a credential of parameters
//    goes whole.
//    The log line's escapes count as what they stand for before a key and around its
//    separator: \n, \r and \t as white space, \" as a quote, so a key the line writer or a JSON
//    encoder escaped is found like a raw one. A value runs on through \n, \r and \t to its
//    farthest end (see VORLO_VALUE).
//    Groups: 1 the name, 2 the separator, 3 and 4 the quotes kept around "[redacted]".
// 2. An e-mail address keeps the first character of its local part and its domain.
// 3. A whole word of 26 or more ASCII letters and digits keeps its first 6 and last 4.
// 4. So does a token of 26 or more ASCII letters and digits joined by "_" or "-" (a UUID, an
//    API key): it starts and ends with a letter or digit, touches no other word character, and
//    any "-" before it stays in front.
const std::array<RedactionRule, 4>& redaction_rules() {
  static const std::array<RedactionRule, 4> rules = {
      RedactionRule{
          detail::Pattern(
              "(?i)(" VORLO_KEY ")(?|"
              "(" R"re(\\?["'])re" VORLO_SPACE "*(?::|=>)" VORLO_SPACE "*)(?|"
              R"re((")(?:[^"\\\n]++|\\.)++(")|(')(?:[^'\\\n]++|\\.)++(')|)re"
              R"re((\\"))re" VORLO_ESCAPED_STRING R"re(++(\\")|)re"
              "()" VORLO_STRUCTURE "()|"
              R"re((")(?!")[^\n]+()|(')(?!')[^\n]+()|(\\")(?!\\")[^\n]+()|()[\[{][^\n]*+()|)re"
              R"re(()(?!(?:null|true|false)(?![A-Za-z0-9])|\\")[^\p{White_Space},;"'{}\[\]]+())|)re"
              "(?<=authorization)(" VORLO_SEPARATOR VORLO_SCHEME ")()" VORLO_OPEN_QUOTE VORLO_CREDENTIAL "()|"
              "(?<=authorization)(" VORLO_SEPARATOR ")()" VORLO_OPEN_QUOTE
              "(?:[A-Za-z][A-Za-z0-9!#$%&*+.^_`|~-]*+[\\t ]++(?![A-Za-z0-9_.-]++[=:](?!" VORLO_SPACE "|=)))?"
              VORLO_CREDENTIAL "()|"
              "(" VORLO_SEPARATOR "(?:" VORLO_SCHEME ")?)()" VORLO_OPEN_QUOTE VORLO_VALUE "())"),
          "$1$2$3[redacted]$4"},
      RedactionRule{detail::Pattern(R"(([A-Za-z0-9._%+-])[A-Za-z0-9._%+-]*@([A-Za-z0-9.-]+\.[A-Za-z]{2,}))"),
                    "$1***@$2"},
      RedactionRule{
          detail::Pattern("(?<!" VORLO_WORD ")([A-Za-z0-9]{6})[A-Za-z0-9]{16,}([A-Za-z0-9]{4})(?!" VORLO_WORD ")"),
          "$1\u2026$2"},
      RedactionRule{detail::Pattern("((?:(?<![A-Za-z0-9_-])-+|(?<!" VORLO_WORD ")(?<!-))[A-Za-z0-9][A-Za-z0-9_-]{5})"
                                    "(?>[A-Za-z0-9_-]{19,}[A-Za-z0-9])(?<=([A-Za-z0-9_-]{3}[A-Za-z0-9]))(?!" VORLO_WORD
                                    ")"),
                    "$1\u2026$2"},
  };
  return rules;
}

#undef VORLO_STRUCTURE
#undef VORLO_NEST
#undef VORLO_STRINGS
#undef VORLO_CREDENTIAL
#undef VORLO_AUTH_PARAM
#undef VORLO_ESCAPED_STRING
#undef VORLO_OPEN_QUOTE
#undef VORLO_VALUE
#undef VORLO_SCHEME
#undef VORLO_SEPARATOR
#undef VORLO_KEY
#undef VORLO_KEY_START
#undef VORLO_SPACE
#undef VORLO_WORD

// Where the kept end of a cut text starts: at `at` when a line starts there, else just after the
// next line break (or at the end), so that no line is kept, and redacted, in part.
std::size_t line_cut(std::string_view text, std::size_t at) {
  if (at == 0 || text[at - 1] == '\n') return at;
  const std::size_t nl = text.find('\n', at);
  return nl == std::string_view::npos ? text.size() : nl + 1;
}

// The whole file as text, each byte that is not UTF-8 replaced by U+FFFD (one stray byte must not
// cost the whole day); unreadable counts as empty. Read in large blocks: a
// stream iterator costs more than the redaction of the same text.
std::string read_text(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) text.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return {};
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!valid_utf8(text)) return replace_invalid_utf8(text);
  return text;
}

std::string export_suffix(const std::vector<std::filesystem::path>& selected) {
  if (selected.empty()) return "latest";
  std::string name = selected.back().filename().string();
  std::string_view rest = name;
  while (rest.starts_with(kLogPrefix)) rest.remove_prefix(kLogPrefix.size());
  while (rest.starts_with('.')) rest.remove_prefix(1);
  return rest.empty() ? "latest" : std::string(rest);
}

}  // namespace

std::string redact(std::string_view text) {
  std::string out(text);
  for (const auto& rule : redaction_rules()) out = rule.pattern.replace_all(out, rule.replacement);
  return out;
}

std::vector<FolderEntry> list_folder(const std::filesystem::path& folder) {
  std::vector<FolderEntry> entries;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return entries;
  // A failed read skips that entry; a stream that keeps failing has nothing more to give.
  constexpr int kFailuresInARow = 8;
  int failures = 0;
  while (failures < kFailuresInARow) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno == 0) break;
      entries.push_back(fail(std::error_code(errno, std::generic_category())));
      ++failures;
      continue;
    }
    failures = 0;
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back(std::string(name));
  }
  ::closedir(dir);
  return entries;
}

std::vector<std::filesystem::path> log_file_filter(const std::filesystem::path& folder,
                                                   const std::vector<FolderEntry>& entries) {
  std::vector<std::filesystem::path> kept;
  for (const auto& entry : entries) {
    if (!entry) continue;
    const std::string& name = entry.value();
    if (!valid_utf8(name) || !name.starts_with(kLogPrefix)) continue;
    kept.push_back(folder / name);
  }
  std::sort(kept.begin(), kept.end(),
            [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
  return kept;
}

std::vector<std::filesystem::path> log_file_filter(const std::filesystem::path& folder) {
  return log_file_filter(folder, list_folder(folder));
}

LogExport assemble_log_export(const std::filesystem::path& folder, const LogExportInfo& info) {
  std::vector<std::filesystem::path> files = log_file_filter(folder);
  std::vector<std::filesystem::path> selected(
      files.end() - static_cast<std::ptrdiff_t>(std::min(files.size(), kLogFilesExported)), files.end());

  LogExport out;
  out.default_name = "vorlo-wallet-desktop-logs-" + export_suffix(selected) + ".txt";
  out.text = "Vorlo Wallet Desktop \u2014 günlük dışa aktarımı\n";
  out.text += "version=" + info.version + " build=" + info.build + " platform=" + info.platform +
              " ua=" + info.user_agent + "\n";
  out.text += "files=" + std::to_string(selected.size()) + "\n\n";

  // The budget goes to the newest file first, so today's log is never crowded out by an older
  // one; the sections still run oldest first.
  std::vector<std::string> kept(selected.size());
  std::size_t budget = kLogBudget;
  std::size_t first_kept = selected.size();
  for (std::size_t i = selected.size(); i-- > 0 && budget > 0;) {
    std::string text = read_text(selected[i]);
    if (text.size() > budget) {
      kept[i] = text.substr(line_cut(text, text.size() - budget));  // only the kept part stays in memory
      budget = 0;  // the lines before the cut are older than everything kept
    } else {
      budget -= text.size();
      kept[i] = std::move(text);
    }
    first_kept = i;
  }
  for (std::size_t i = first_kept; i < selected.size(); ++i) {
    out.text += "===== " + selected[i].filename().string() + " =====\n";
    out.text += redact(kept[i]);
    out.text += '\n';
  }
  return out;
}

Result<bool> export_logs_blocking(shell::Shell& shell, const Expected<std::filesystem::path, std::string>& log_dir,
                                  const LogExportInfo& info) {
  if (!log_dir.ok()) return fail(ipc_error_from_message("log dir: " + log_dir.error()));
  LogExport assembled = assemble_log_export(log_dir.value(), info);
  return save_export_file(shell, std::move(assembled.text), assembled.default_name);
}

shell::Task<Result<bool>> log_export(shell::Shell& shell, Expected<std::filesystem::path, std::string> log_dir,
                                     LogExportInfo info) {
  // Only pointers into this frame are captured (see export_file).
  auto job = [shell_ptr = &shell, dir_ptr = &log_dir, info_ptr = &info] {
    return export_logs_blocking(*shell_ptr, *dir_ptr, *info_ptr);
  };
  Result<bool> result = false;
  try {
    result = co_await shell.runtime().run_blocking(std::move(job));
  } catch (const std::exception& e) {
    result = fail(ipc_error_from_message(std::string("log export: ") + e.what()));
  } catch (...) {
    result = fail(ipc_error_from_message("log export: blocking task failed"));
  }
  co_return result;
}

}  // namespace vorlo::files
