#include "prefs/prefs.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace vorlo::prefs {
namespace {

using Json = nlohmann::json;

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

Expected<void, std::string> write_all(const std::filesystem::path& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(errno_text(errno));
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return fail(errno_text(err));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return fail(errno_text(errno));
  return {};
}

bool read_all(const std::filesystem::path& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[16384];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok;
}

}  // namespace

Map load(const std::filesystem::path& path) {
  std::string text;
  if (!read_all(path, text)) return {};
  // The parser rejects bytes that are not UTF-8 and anything but white space after the value.
  const Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return {};
  Map map;
  for (const auto& [key, value] : doc.items()) {
    if (!value.is_string()) return {};
    map.emplace(key, value.get_ref<const std::string&>());
  }
  return map;
}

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
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return fail(ec.message());
  const std::string text = serialize(map);
  const auto tmp = temp_path(path);
  if (auto r = write_all(tmp, text); !r.ok()) return r;
  std::filesystem::rename(tmp, path, ec);
  if (ec) return fail(ec.message());
  return {};
}

}  // namespace vorlo::prefs
