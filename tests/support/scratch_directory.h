// A scratch directory of the test's own: a fresh directory under the system's temporary
// directory, made with std::filesystem (no shell ever sees its name) and removed with
// everything in it when the object goes. A test never falls back to another place: when no
// directory can be made, the process ends with a message instead of writing anywhere else.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace testing_support {

class ScratchDirectory {
public:
  // <temp>/<prefix>-<pid>-<random>, readable and writable by its owner only.
  explicit ScratchDirectory(const std::string& prefix = "arraymgr-test") {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) Fail(prefix, "no temporary directory: " + error.message());
    std::random_device seed;
    std::mt19937_64 random((static_cast<uint64_t>(seed()) << 32) ^ seed() ^ static_cast<uint64_t>(::getpid()));
    for (int attempt = 0; attempt < 64; ++attempt) {
      char suffix[40];
      std::snprintf(suffix, sizeof suffix, "-%d-%016llx", static_cast<int>(::getpid()),
                    static_cast<unsigned long long>(random()));
      fs::path candidate = base / (prefix + suffix);
      // False without an error when the name is taken: try another.
      if (fs::create_directory(candidate, error)) {
        fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, error);
        path_ = candidate.string();
        return;
      }
      if (error) Fail(prefix, candidate.string() + ": " + error.message());
    }
    Fail(prefix, "every name tried is taken");
  }
  ~ScratchDirectory() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  // `name` inside the directory.
  std::string PathOf(const std::string& name) const { return path_ + "/" + name; }
  // A directory inside (relative path, made with its parents when missing); its path.
  std::string Subdirectory(const std::string& name) const {
    std::string where = PathOf(name);
    std::error_code error;
    std::filesystem::create_directories(where, error);
    if (error) Fail(name, where + ": " + error.message());
    return where;
  }

private:
  [[noreturn]] static void Fail(const std::string& what, const std::string& why) {
    std::fprintf(stderr, "scratch directory %s: %s\n", what.c_str(), why.c_str());
    std::abort();
  }

  std::string path_;
};

}  // namespace testing_support
