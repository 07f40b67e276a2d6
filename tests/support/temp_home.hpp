/*
 * The constructor makes a randomly named folder and redirects the variables through set(), which
 * notes each old value first; the destructor puts the values back and then deletes the folder. The
 * environment belongs to the whole process, so create the object before starting threads that read
 * it, and end nested objects in reverse order.
 */
#pragma once
// Points HOME and the XDG folders at a fresh temporary folder for the life of the object.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vorlo::testing {

class TempHome {
 public:
  TempHome() {
    std::random_device rd;
    root_ = std::filesystem::temp_directory_path() / ("vorlo-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(root_);
    set("HOME", root_.string());
    set("XDG_DATA_HOME", (root_ / "data").string());
    set("XDG_STATE_HOME", (root_ / "state").string());
    set("XDG_CONFIG_HOME", (root_ / "config").string());
    set("XDG_CACHE_HOME", (root_ / "cache").string());
    set("XDG_RUNTIME_DIR", (root_ / "run").string());
    std::filesystem::create_directories(root_ / "run");
    std::filesystem::permissions(root_ / "run", std::filesystem::perms::owner_all);
  }
  ~TempHome() {
    // Newest first, so a variable set twice gets its first value back: 1 changed to 2 and then 3
    // saves 1 and 2, and is restored to 2, then 1.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
    // With an error code, a failed deletion does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path data_dir() const { return root_ / "data" / "com.vorlo.wallet.desktop"; }
  std::filesystem::path log_dir() const { return root_ / "state" / "com.vorlo.wallet.desktop"; }

  // Sets an environment variable until the object ends (unset with nullopt).
  void set(const std::string& name, std::optional<std::string> value) {
    const char* old = std::getenv(name.c_str());
    // Copied now, because setenv() may invalidate the pointer from getenv().
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  std::filesystem::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace vorlo::testing
