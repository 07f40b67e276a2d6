#pragma once
// A private temporary folder for a fuzz target that writes files, made on first use and removed
// when the process ends.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace vorlo::fuzz {

inline const std::filesystem::path& scratch_dir() {
  struct Dir {
    std::filesystem::path path;
    Dir() {
      std::string t = (std::filesystem::temp_directory_path() / "vorlo-fuzz-XXXXXX").string();
      if (!::mkdtemp(t.data())) std::abort();
      path = t;
    }
    ~Dir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Dir dir;
  return dir.path;
}

}  // namespace vorlo::fuzz
