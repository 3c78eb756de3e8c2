#pragma once

// The tests' temporary folder: a fresh folder under the system's temporary
// folder, removed with all it holds when the object goes. TempCwd is also
// the working directory while it lives. Linux (mkdtemp).

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace serindo::testsupport {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "serindo-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of a file in the folder, as text.
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

class TempCwd {
 public:
  explicit TempCwd(const std::string& prefix = "serindo-test") : dir_(prefix), old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
  }
  ~TempCwd() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
  }
  TempCwd(const TempCwd&) = delete;
  TempCwd& operator=(const TempCwd&) = delete;

  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::filesystem::path old_;
};

}  // namespace serindo::testsupport
