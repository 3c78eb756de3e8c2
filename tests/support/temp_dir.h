#pragma once

// The tests' temporary folder: a fresh folder under the system's temporary
// folder, removed with all it holds when the object goes. TempCwd is also
// the working directory while it lives. Linux and Windows alike: the folder
// gets a random name, and creating it fails when the name is taken, so two
// tests never share one.

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace serindo::testsupport {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "serindo-test") {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::filesystem::path candidate = base / (prefix + "-" + std::to_string(random()));
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) {
        // Only this user's, as mkdtemp makes it (Windows keeps the folder's inherited rights).
        std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, ec);
        path_ = std::move(candidate);
        return;
      }
      if (ec) throw std::runtime_error("cannot create a temporary folder in " + base.string() + ": " + ec.message());
    }
    throw std::runtime_error("no free name for a temporary folder in " + base.string());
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
