#include "base/resource.h"

#include <filesystem>

#include "platform/probes.h"

namespace serindo {

std::string resource_base_dir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string exe_dir = platform::executable_dir();
  if (!exe_dir.empty()) {
    fs::path dir(exe_dir);
    if (fs::is_directory(dir / "auth", ec) && fs::is_directory(dir / "images", ec)) return dir.string();
  }
  return fs::absolute(fs::current_path(ec), ec).string();
}

std::string resource_path(std::string_view relative_path) {
  return (std::filesystem::path(resource_base_dir()) / std::filesystem::path(std::string(relative_path))).string();
}

}  // namespace serindo
