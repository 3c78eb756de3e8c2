/*
 * Picks the resource directory afresh on each call and joins relative names to it, with UTF-8 text
 * going in and coming out.
 */
#include "base/resource.h"

#include <filesystem>

#include "base/utf8_path.h"
#include "platform/probes.h"

namespace serindo {

std::string resource_base_dir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string exe_dir = platform::executable_dir();
  if (!exe_dir.empty()) {
    const fs::path dir = utf8_path(exe_dir);
    // Both folders must be present; with the error_code overload a failed lookup counts as absent
    // instead of throwing.
    if (fs::is_directory(dir / "auth", ec) && fs::is_directory(dir / "images", ec)) return utf8_string(dir);
  }
  return utf8_string(fs::absolute(fs::current_path(ec), ec));
}

std::string resource_path(std::string_view relative_path) {
  return utf8_string(utf8_path(resource_base_dir()) / utf8_path(relative_path));
}

}  // namespace serindo
