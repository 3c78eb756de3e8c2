#pragma once

// Paths to and from UTF-8 text. The program keeps paths as UTF-8 strings; a
// std::filesystem::path made from a plain std::string would read it in the
// system's narrow code page on Windows, which breaks folder names that are not
// ASCII (a Korean desktop folder). Going through char8_t keeps them exact on
// every system.

#include <filesystem>
#include <string>
#include <string_view>

namespace serindo {

inline std::filesystem::path utf8_path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_string(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace serindo
