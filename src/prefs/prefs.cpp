#include "prefs/prefs.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/json_read.hpp"

namespace vorlo::prefs {
namespace {

using Json = nlohmann::json;

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

std::string too_large() { return "larger than " + std::to_string(kMaxFileBytes) + " bytes"; }

// Writes `text` to a new file next to `prefix` ("<prefix>.XXXXXX") and flushes it to disk.
// Answers the file's name; on failure nothing is left behind.
Expected<std::string, std::string> write_temp(const std::filesystem::path& prefix, const std::string& text) {
  std::string name = prefix.string() + ".XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return fail(errno_text(errno));
  auto abandon = [&](int err) -> Expected<std::string, std::string> {
    ::close(fd);
    ::unlink(name.c_str());
    return fail(errno_text(err));
  };
  // The file holds the unresolved sends (user id, idempotency key, address, amount): the user's
  // alone, whatever the process umask. The mode is set outright: reading the umask means setting
  // it, and for that moment every file another thread creates would be open to all.
  if (::fchmod(fd, 0600) != 0) return abandon(errno);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return abandon(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(name.c_str());
    return fail(errno_text(err));
  }
  return name;
}

// The folder and its parents; the folder itself is the user's alone (0700), also one an earlier
// version made readable to others. An existing folder is tightened only when it is a real folder
// of ours, never through a link.
Expected<void, std::string> make_private_folder(const std::filesystem::path& dir) {
  if (dir.empty()) return {};
  std::error_code ec;
  if (dir.has_parent_path()) {
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (ec) return fail(ec.message());
  }
  if (::mkdir(dir.c_str(), 0700) == 0) return {};
  if (errno != EEXIST) return fail(errno_text(errno));
  struct stat st {};
  if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) != 0)
    (void)::chmod(dir.c_str(), st.st_mode & 0700);
  return {};
}

// Makes a rename inside `folder` durable.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The map in the text, or none when the text is not exactly one JSON object of strings.
std::optional<Map> parse_strict(std::string_view text) {
  // The parser rejects bytes that are not UTF-8 and anything but white space after the value.
  const Json doc = read_json(text);
  if (!doc.is_object()) return std::nullopt;
  Map map;
  for (const auto& [key, value] : doc.items()) {
    if (!value.is_string()) return std::nullopt;
    map.emplace(key, value.get_ref<const std::string&>());
  }
  return map;
}

// The whole file, or why it gives none: the system's text; "not a file" for a link, a folder, a
// FIFO, a device or a socket in its place; "larger than N bytes". It is opened without following
// a link and without waiting for a writer (a FIFO would hold start-up until one came), and read
// no further than the bound (a link to /dev/zero has no end).
struct ReadFile {
  bool missing = false;
  bool folder = false;
  std::optional<std::string> error;
};

ReadFile read_all(const std::filesystem::path& path, std::string& out) {
  ReadFile r;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    r.missing = errno == ENOENT;
    r.error = errno == ELOOP ? std::string("not a file") : errno_text(errno);
    return r;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    r.error = errno_text(errno);
  } else if (!S_ISREG(st.st_mode)) {
    r.folder = S_ISDIR(st.st_mode);
    r.error = "not a file";
  } else if (static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes) {
    r.error = too_large();
  }
  if (r.error) {
    ::close(fd);
    return r;
  }
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      r.error = errno_text(errno);
      break;
    }
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > kMaxFileBytes) {  // it grew while it was read
      r.error = too_large();
      break;
    }
  }
  ::close(fd);
  return r;
}

// Moves `path` to the first free "<path>.unreadable.N". The name is claimed by creating it
// exclusively, and the rename then replaces that empty claim, so an earlier kept file is never
// overwritten; the kept file is made the user's alone.
Expected<std::filesystem::path, std::string> keep_aside(const std::filesystem::path& path) {
  for (int n = 1; n <= 1000; ++n) {
    std::filesystem::path kept = path;
    kept += ".unreadable." + std::to_string(n);
    const int claim = ::open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (claim < 0) {
      if (errno == EEXIST) continue;
      return fail(errno_text(errno));
    }
    ::close(claim);
    if (::rename(path.c_str(), kept.c_str()) != 0) {
      const int err = errno;
      ::unlink(kept.c_str());
      return fail(errno_text(err));
    }
    const int fd = ::open(kept.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
      (void)::fchmod(fd, 0600);
      ::close(fd);
    }
    sync_folder(path.parent_path());
    return kept;
  }
  return fail(std::string("no free name"));
}

}  // namespace

Loaded load(const std::filesystem::path& path) {
  Loaded loaded;
  std::string text;
  const ReadFile read = read_all(path, text);
  if (read.missing) return loaded;
  if (read.error) {
    loaded.unusable = *read.error;
  } else if (auto map = parse_strict(text)) {
    loaded.map = std::move(*map);
    return loaded;
  } else {
    loaded.unusable = "not a JSON object of texts";
  }
  // A folder where the file should be holds nothing of ours, and no write can replace it.
  if (read.folder) return loaded;
  auto kept = keep_aside(path);
  if (kept.ok()) {
    loaded.kept = std::move(kept).value();
  } else {
    loaded.keep_error = kept.error();
  }
  return loaded;
}

Map parse(std::string_view text) { return parse_strict(text).value_or(Map{}); }

std::string serialize(const Map& map) {
  // The pretty form with two spaces is exactly the file's layout; strings stay UTF-8.
  Json doc = Json::object();
  for (const auto& [key, value] : map) doc[key] = value;
  return doc.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::filesystem::path temp_path(const std::filesystem::path& path) {
  auto tmp = path;
  tmp.replace_extension("json.tmp");
  return tmp;
}

Expected<void, std::string> write(const std::filesystem::path& path, const Map& map) {
  // A file the next start would not read is never written: the one on disk stays. The texts
  // alone are a lower bound of the file's size, and spare serialising a map far too large.
  std::size_t texts = 0;
  for (const auto& [key, value] : map) texts += key.size() + value.size();
  if (texts > kMaxFileBytes) return fail(too_large());
  std::string text = serialize(map);
  if (text.size() > kMaxFileBytes) return fail(too_large());
  if (auto made = make_private_folder(path.parent_path()); !made.ok()) return made;
  auto tmp = write_temp(temp_path(path), text);
  if (!tmp.ok()) return fail(std::move(tmp).error());
  if (::rename(tmp->c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp->c_str());
    return fail(errno_text(err));
  }
  sync_folder(path.parent_path());
  return {};
}

void remove_stale_temps(const std::filesystem::path& path) {
  const std::string prefix = temp_path(path).filename().string();
  std::error_code ec;
  std::filesystem::directory_iterator it(path.parent_path(), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // "prefs.json.tmp" and "prefs.json.tmp.XXXXXX", plain files only.
    if (name != prefix && !(name.size() == prefix.size() + 7 && name.starts_with(prefix + "."))) continue;
    std::error_code ignored;
    if (it->is_regular_file(ignored)) std::filesystem::remove(it->path(), ignored);
  }
}

}  // namespace vorlo::prefs
