#pragma once

// How the program reads JSON that comes from outside (the settings file, key
// files, the answers of the token and Vision services) and how far store
// values may nest: every reader goes through here, so every one has the same
// bounds.
//
// The bounds lie far above any real document: the deepest one the program
// reads (a Vision answer) nests about eight levels, a key file two and the
// settings file two. A value that nests deeper is refused as a whole before
// it is built, so no later copy, comparison or dump of it (all recursive)
// can run out of stack.
//
// Threads: any thread; no state.

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace serindo {

// Levels of lists and mappings, the outermost one counted as 1.
inline constexpr int kMaxJsonDepth = 64;

// Text that is no JSON, or JSON that nests too deep, or a file that cannot be
// read within its bounds. what() begins with the source's name.
class JsonReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses `text` as one JSON document (ordered or plain mapping, as the caller
// needs). `source` names where it came from ("credentials file \"auth/x.json\"",
// "the answer of POST https://..."); every message begins with it. Throws
// JsonReadError when the text is no JSON or nests deeper than max_depth.
template <class Json = nlohmann::ordered_json>
Json parse_bounded_json(std::string_view text, std::string_view source, int max_depth = kMaxJsonDepth) {
  struct TooDeep {};
  // The parser calls back at every list and mapping start with the number of
  // levels already open around it; it builds nothing recursively, and the
  // partial value is taken apart without recursion when the throw unwinds it.
  typename Json::parser_callback_t check = [max_depth](int depth, typename Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) && depth >= max_depth)
      throw TooDeep{};
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), check);
  } catch (const TooDeep&) {
    throw JsonReadError(std::string(source) + ": nests lists and mappings deeper than " + std::to_string(max_depth) +
                        " levels");
  } catch (const typename Json::exception& e) {
    // e.what() is "[json.exception.parse_error.101] parse error at line 1,
    // column 5: syntax error ...; last read: '...'". The bracketed part names
    // the library, not the fault, and the last part quotes the input, which
    // may be a secret (a key file's private key): both are left out.
    std::string_view why = e.what();
    if (auto close = why.find("] "); why.rfind("[json.exception.", 0) == 0 && close != std::string_view::npos)
      why.remove_prefix(close + 2);
    if (auto quote = why.find("; last read:"); quote != std::string_view::npos) why = why.substr(0, quote);
    throw JsonReadError(std::string(source) + ": is not valid JSON (" + std::string(why) + ")");
  }
}

// The whole content of a file that must be a regular file of at most
// max_bytes bytes (a symbolic link to one is followed). Throws JsonReadError,
// beginning with `source`, when it is missing, a folder, something other
// than a regular file (a device or pipe could block or never end), larger
// than max_bytes, or cannot be read. Never reads more than max_bytes + 1
// bytes, whatever the file claims.
inline std::string read_bounded_file(const std::filesystem::path& path, std::size_t max_bytes,
                                     std::string_view source) {
  namespace fs = std::filesystem;
  auto fail = [&](const std::string& what) { return JsonReadError(std::string(source) + ": " + what); };
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) throw fail("does not exist");
  if (ec) throw fail("cannot be examined (" + ec.message() + ")");
  if (fs::is_directory(status)) throw fail("is a folder, not a file");
  if (!fs::is_regular_file(status)) throw fail("is not a regular file");
  const auto claimed = fs::file_size(path, ec);
  if (!ec && claimed > max_bytes)
    throw fail("is larger than " + std::to_string(max_bytes) + " bytes (" + std::to_string(claimed) + " bytes)");

  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw fail("cannot be opened for reading (" + std::generic_category().message(errno) + ")");
  std::string content(max_bytes + 1, '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  if (in.bad()) throw fail("cannot be read (" + std::generic_category().message(errno) + ")");
  if (got > max_bytes) throw fail("is larger than " + std::to_string(max_bytes) + " bytes");
  content.resize(got);
  return content;
}

}  // namespace serindo
