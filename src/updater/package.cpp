// Unpacking a package with libarchive, in this process: no outside program, no environment that
// changes what is written, and every entry judged before it touches the disk.

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>

#include <fmt/format.h>

#include "base/dynamic_library.hpp"
#include "updater/detail/package.hpp"

namespace vorlo::updater::detail {
namespace {

namespace fs = std::filesystem;

// Unpacks a gzip or plain tar package from memory into a folder, and offers the durable file
// writing that goes with it. unpack_package reads one header after another, passes each name
// through checked_relative, refuses links and special files, creates folders as needed and lets
// write_entry stream the data. Files are synced as they are written and folders at the end,
// innermost first, so success means that the tree has been flushed. The libarchive functions come
// from one table, loaded once and shared by all calls. An error ends the unpacking at once and
// leaves what was already written in place.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// libarchive, opened with the first package: start-up maps neither it nor what it pulls in (ACL,
// Nettle and the compressors).
#define VORLO_ARCHIVE_ENTRY_POINTS(X)                                                                   \
  X(read_new) X(read_free) X(error_string) X(read_support_filter_gzip) X(read_support_format_tar)       \
  X(read_open_memory) X(read_next_header) X(read_data_block) X(entry_pathname) X(entry_filetype)       \
  X(entry_hardlink) X(entry_perm) X(entry_size_is_set) X(entry_size)

struct ArchiveApi {
// decltype takes the exact signature from the header without calling or linking the function. A
// new entry point needs only a name in the list above, for its pointer and its lookup alike.
#define VORLO_ARCHIVE_POINTER(name) decltype(&::archive_##name) name = nullptr;
  VORLO_ARCHIVE_ENTRY_POINTS(VORLO_ARCHIVE_POINTER)
#undef VORLO_ARCHIVE_POINTER
};

// Loaded on the first call; every call answers the same. Any thread.
const Expected<ArchiveApi, std::string>& libarchive() {
  // A static local is initialised once even when threads race for it. A failed load is kept as
  // well, so it is not tried again in this process.
  static const Expected<ArchiveApi, std::string> loaded =
      load_table<ArchiveApi>("libarchive.so.13", [](void* lib, ArchiveApi& api, std::string& missing) {
// For read_new this looks up "archive_read_new" and stores it in api.read_new.
#define VORLO_ARCHIVE_RESOLVE(name) resolve_symbol(lib, "archive_" #name, api.name, missing);
        VORLO_ARCHIVE_ENTRY_POINTS(VORLO_ARCHIVE_RESOLVE)
#undef VORLO_ARCHIVE_RESOLVE
      });
  return loaded;
}

std::string archive_text(const ArchiveApi& lib, archive* a) {
  const char* text = lib.error_string(a);
  return text ? text : "unknown error";
}

// Writes one entry's data into a new file; the data may come in pieces at offsets (sparse files).
Expected<void, std::string> write_entry(const ArchiveApi& lib, archive* a, const fs::path& target, const fs::path& rel,
                                        mode_t mode, la_int64_t size) {
  // O_EXCL makes an existing name an error, so a later entry cannot overwrite an earlier one. The
  // mode applies to later opens only: a file with mode 0444 can still be written through this
  // descriptor.
  Fd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (out.fd < 0) {
    if (errno == EEXIST) return fail(fmt::format("the package holds {} twice", rel.string()));
    return fail(fmt::format("cannot write {}: {}", rel.string(), os_error(errno)));
  }
  for (;;) {
    const void* block = nullptr;
    std::size_t length = 0;
    la_int64_t offset = 0;
    int rc = lib.read_data_block(a, &block, &length, &offset);
    if (rc == ARCHIVE_EOF) break;
    // Warnings rank above this limit and are let through; only harder errors end the unpacking.
    if (rc < ARCHIVE_WARN) return fail(fmt::format("the package is not a readable archive: {}", archive_text(lib, a)));
    const char* at = static_cast<const char*>(block);
    while (length > 0) {
      // Writing at the block's own offset leaves gaps as holes that read as zeros. A short write
      // moves pointer, length and offset on together, and the loop writes the rest.
      ssize_t n = ::pwrite(out.fd, at, length, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail(fmt::format("cannot write {}: {}", rel.string(), os_error(errno)));
      at += n;
      length -= static_cast<std::size_t>(n);
      offset += n;
    }
  }
  // A sparse file may end in a hole that no block covers. With a size of 8192 and the last data
  // ending at 4096, this call adds the missing 4096 zero bytes.
  if (size > 0 && ::ftruncate(out.fd, size) != 0) return fail(fmt::format("cannot write {}: {}", rel.string(), os_error(errno)));
  if (::fsync(out.fd) != 0) return fail(fmt::format("cannot write {}: {}", rel.string(), os_error(errno)));
  return {};
}

}  // namespace

std::string os_error(int err) { return std::strerror(err); }

// Rebuilds the name from its parts, dropping empty ones and ".": "./a//b/" becomes "a/b". A ".."
// is refused even where it would stay inside, as in "a/../b".
Expected<fs::path, std::string> checked_relative(std::string_view name) {
  if (!name.empty() && name.front() == '/') return fail(fmt::format("the name {} is absolute", name));
  // The bytes are read as unsigned so that UTF-8 bytes from 0x80 up pass; as signed values they
  // would be below 0x20.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return fail(fmt::format("the name {} holds a control character", name));
  }
  fs::path out;
  std::size_t start = 0;
  // `start` may equal the size after a trailing slash; substr then gives an empty part, which is
  // skipped. An empty name also makes one pass and fails below.
  while (start <= name.size()) {
    auto slash = name.find('/', start);
    auto part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") return fail(fmt::format("the name {} climbs out with \"..\"", name));
    if (!part.empty() && part != ".") out /= std::string(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (out.empty()) return fail(std::string("a name is empty"));
  return out;
}

// Works for folders too: syncing a folder makes the names created or renamed in it durable. A path
// whose last part is a symbolic link is refused.
Expected<void, std::string> sync_path(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.fd < 0 || ::fsync(fd.fd) != 0) return fail(fmt::format("cannot sync {}: {}", path.string(), os_error(errno)));
  return {};
}

// A reader of `path` sees either the old text or the whole new one, because the rename replaces
// the file in one step. The temporary name is fixed, so two writes to one path must not overlap.
Expected<void, std::string> write_file_atomically(const fs::path& path, std::string_view text) {
  const fs::path temporary = path.string() + ".tmp";
  {
    Fd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.fd < 0) return fail(fmt::format("cannot write {}: {}", temporary.string(), os_error(errno)));
    for (std::size_t done = 0; done < text.size();) {
      ssize_t n = ::write(out.fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail(fmt::format("cannot write {}: {}", temporary.string(), os_error(errno)));
      done += static_cast<std::size_t>(n);
    }
    // The data must be on disk before the rename; otherwise a crash could leave the final name on
    // an incomplete file.
    if (::fsync(out.fd) != 0) return fail(fmt::format("cannot write {}: {}", temporary.string(), os_error(errno)));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    return fail(fmt::format("cannot write {}: {}", path.string(), os_error(errno)));
  }
  // Makes the rename itself durable. If this fails, an error is returned although the new file is
  // already in place.
  return sync_path(path.parent_path());
}

// `into` must exist and should be empty: a folder that is there already but was not created by
// this call makes mkdir fail.
Expected<Unpacked, std::string> unpack_package(std::string_view data, const fs::path& into) {
  const auto& loaded = libarchive();
  if (!loaded.ok()) return fail(fmt::format("cannot read the package: {}", loaded.error()));
  const ArchiveApi& lib = *loaded;
  std::unique_ptr<archive, decltype(lib.read_free)> a(lib.read_new(), lib.read_free);
  if (!a) return fail(std::string("cannot read the package: out of memory"));
  // Formats are registered before the archive is opened. With only these two, other compressions
  // and containers are not recognised.
  lib.read_support_filter_gzip(a.get());
  lib.read_support_format_tar(a.get());
  if (lib.read_open_memory(a.get(), data.data(), data.size()) != ARCHIVE_OK) {
    return fail(fmt::format("the package is not a readable archive: {}", archive_text(lib, a.get())));
  }

  std::set<fs::path> dirs;
  std::vector<fs::path> files;
  // Creates the folders above `rel` that the archive did not list itself.
  auto make_dirs = [&](const fs::path& rel, mode_t mode) -> Expected<void, std::string> {
    fs::path at;
    // For "a/b/c" this visits "a", "a/b" and "a/b/c". Only the last one gets `mode`.
    for (const auto& part : rel) {
      at /= part;
      if (dirs.count(at)) continue;
      // Fails as well when the name already belongs to a file, so an entry "a/b" after a plain
      // file "a" is refused.
      if (::mkdir((into / at).c_str(), at == rel ? mode : 0755) != 0) {
        return fail(fmt::format("cannot unpack {}: {}", at.string(), os_error(errno)));
      }
      dirs.insert(at);
    }
    return {};
  };

  for (;;) {
    archive_entry* entry = nullptr;
    int rc = lib.read_next_header(a.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN) return fail(fmt::format("the package is not a readable archive: {}", archive_text(lib, a.get())));
    const char* raw = lib.entry_pathname(entry);
    // A missing name becomes an empty one, which checked_relative refuses.
    const std::string name = raw ? raw : "";
    const auto type = lib.entry_filetype(entry);
    // The root folder itself ("./") carries nothing.
    if (type == AE_IFDIR && (name == "." || name == "./")) continue;
    auto rel = checked_relative(name);
    if (!rel.ok()) return fail(fmt::format("the package is refused: {}", rel.error()));
    // Such a name would be taken for the journal, a staging folder or the lock.
    for (const auto& part : *rel) {
      if (part.string().starts_with(kOwnPrefix)) {
        return fail(fmt::format("the package is refused: {} uses a name the updater keeps for itself", rel->string()));
      }
    }
    // Hard links are asked for separately because the file type need not reveal them.
    if (lib.entry_hardlink(entry) || type == AE_IFLNK) {
      return fail(fmt::format("the package is refused: {} is a link", rel->string()));
    }
    if (type != AE_IFREG && type != AE_IFDIR) {
      return fail(fmt::format("the package is refused: {} is not a plain file or folder", rel->string()));
    }
    // Set-user-id, set-group-id and sticky bits are never carried over.
    const mode_t mode = lib.entry_perm(entry) & 0777;
    if (rel->has_parent_path()) {
      if (auto ok = make_dirs(rel->parent_path(), 0755); !ok.ok()) return fail(ok.error());
    }
    if (type == AE_IFDIR) {
      // The first creation wins: if "a/b" has already created "a" with 0755, a later entry for "a"
      // leaves that mode alone.
      if (dirs.count(*rel)) continue;
      // The unpacking needs to write inside its folders whatever their mode says.
      if (auto ok = make_dirs(*rel, mode | 0700); !ok.ok()) return fail(ok.error());
      continue;
    }
    if (dirs.count(*rel)) return fail(fmt::format("the package holds {} twice", rel->string()));
    // Without a declared size, 0 tells write_entry to skip the final resizing.
    auto size = lib.entry_size_is_set(entry) ? lib.entry_size(entry) : 0;
    if (auto ok = write_entry(lib, a.get(), into / *rel, *rel, mode, size); !ok.ok()) return fail(ok.error());
    files.push_back(*rel);
  }

  Unpacked out;
  out.files = std::move(files);
  std::sort(out.files.begin(), out.files.end());
  out.dirs.assign(dirs.begin(), dirs.end());  // a set of paths orders a folder before what it holds
  // Backwards, "a/b" is synced before "a", so a folder follows everything inside it.
  for (auto it = out.dirs.rbegin(); it != out.dirs.rend(); ++it) {
    if (auto ok = sync_path(into / *it); !ok.ok()) return fail(ok.error());
  }
  if (auto ok = sync_path(into); !ok.ok()) return fail(ok.error());
  return out;
}

}  // namespace vorlo::updater::detail
