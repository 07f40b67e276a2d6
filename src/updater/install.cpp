// Installing a verified package: unpack it beside the installed files, then move each file into
// place by rename (atomic per file), keeping the replaced ones until every move has succeeded so
// that a failure puts the old install back as it was.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

#include "updater/updater.hpp"

extern char** environ;

namespace vorlo::updater {
namespace {

namespace fs = std::filesystem;

// Removes the staging folder however the installation ends.
struct Staging {
  fs::path dir;
  ~Staging() {
    if (dir.empty()) return;
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Expected<void, std::string> run_tar(const fs::path& archive, const fs::path& into) {
  std::vector<std::string> argv_text = {"tar", "-x", "-z", "--no-same-owner", "-f", archive.string(), "-C", into.string()};
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "tar", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(fmt::format("cannot unpack the package: {}", std::strerror(rc)));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(fmt::format("cannot unpack the package: {}", std::strerror(errno)));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail(std::string("the package is not a readable archive"));
  return {};
}

// The package's files, relative to its root; only plain files and folders are accepted.
Expected<std::vector<fs::path>, std::string> package_files(const fs::path& root) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    auto st = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_directory(st)) continue;
    if (!fs::is_regular_file(st)) {
      return fail(fmt::format("the package holds {}, which is not a plain file", it->path().lexically_relative(root).string()));
    }
    files.push_back(it->path().lexically_relative(root));
  }
  if (ec) return fail(fmt::format("cannot read the unpacked package: {}", ec.message()));
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

Expected<void, std::string> install_package(std::string_view archive, const fs::path& install_dir) {
  std::error_code ec;
  if (!fs::is_directory(install_dir, ec)) return fail(fmt::format("the install folder {} does not exist", install_dir.string()));

  std::string pattern = (install_dir / ".vorlo-update-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    return fail(fmt::format("cannot write to {}: {}", install_dir.string(), std::strerror(errno)));
  }
  Staging staging{fs::path(pattern)};
  const fs::path archive_path = staging.dir / "package.tar.gz";
  const fs::path unpacked = staging.dir / "new";
  const fs::path backup = staging.dir / "old";
  {
    std::ofstream out(archive_path, std::ios::binary);
    out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
    if (!out.flush()) return fail(fmt::format("cannot write the package: {}", std::strerror(errno)));
  }
  fs::create_directory(unpacked, ec);
  fs::create_directory(backup, ec);
  if (ec) return fail(fmt::format("cannot write to {}: {}", install_dir.string(), ec.message()));
  if (auto ok = run_tar(archive_path, unpacked); !ok.ok()) return ok;

  auto files = package_files(unpacked);
  if (!files.ok()) return fail(files.error());
  const fs::path executable = unpacked / kExecutableName;
  if (std::find(files->begin(), files->end(), fs::path(kExecutableName)) == files->end() ||
      access(executable.c_str(), X_OK) != 0) {
    return fail(fmt::format("the package has no executable {}", kExecutableName));
  }

  // Each step moves one file; `had_old` says whether an installed file was set aside for it.
  struct Step {
    fs::path rel;
    bool had_old = false;
    bool placed = false;
  };
  std::vector<Step> steps;
  auto roll_back = [&] {
    std::error_code rec;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
      if (it->placed) fs::rename(install_dir / it->rel, unpacked / it->rel, rec);
      if (it->had_old) fs::rename(backup / it->rel, install_dir / it->rel, rec);
    }
  };
  for (const auto& rel : *files) {
    Step step{rel};
    const fs::path target = install_dir / rel;
    auto failed = [&](std::error_code why) {
      steps.push_back(step);
      roll_back();
      return fail(fmt::format("cannot install {}: {}", rel.string(), why.message()));
    };
    fs::create_directories(target.parent_path(), ec);
    if (ec) return failed(ec);
    auto st = fs::symlink_status(target, ec);
    if (fs::exists(st)) {
      if (fs::is_directory(st)) return failed(std::make_error_code(std::errc::is_a_directory));
      fs::create_directories((backup / rel).parent_path(), ec);
      if (!ec) fs::rename(target, backup / rel, ec);
      if (ec) return failed(ec);
      step.had_old = true;
    }
    fs::rename(unpacked / rel, target, ec);
    if (ec) return failed(ec);
    step.placed = true;
    steps.push_back(step);
  }
  return {};
}

}  // namespace vorlo::updater
