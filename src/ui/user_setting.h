#pragma once

// The user settings file "user_setting.json": its byte-exact format, its safe
// replacement on disk, and the load steps with their repairs. The main window
// (VeFrame) owns the settings mapping and applies the loaded values to its
// controls; everything here is free of wx so it can be tested on its own.
//
// Threads: GUI thread only (the scan worker never touches the settings).

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "shared/const_data.h"
#include "shared/value.h"

namespace serindo {

// The text line ending of the platform: CRLF on Windows, LF elsewhere.
#ifdef _WIN32
inline constexpr std::string_view kUserSettingEol = "\r\n";
#else
inline constexpr std::string_view kUserSettingEol = "\n";
#endif

// The file could be opened but not read or parsed, or its top level is not a
// JSON object. what() describes the failure.
class UserSettingReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The four settings as the controls show them, once loading has repaired the
// mapping. Each holds a value of the right kind and range.
struct UserSettingValues {
  std::array<bool, cCHAP_COUNT> botam_pass{};
  int max_charac_chap = cDEFAULT_MAX_CHARAC_CHAP;
  bool send_to_dico_bot = true;
  std::uint64_t discord_server_id = 0;
};

// The settings as the main window keeps them (VeFrame::m_userSetting): the
// file's top-level mapping, in the file's key order, unknown keys included.
// The one JSON value above the store: the file is JSON and keeps what it
// holds.
using UserSetting = Value;

// The mapping of the four defaults, in table order.
Value default_user_setting();

// The file content for a settings mapping: 4-space indent, one element per
// line, ": " between key and value, ASCII only (\uXXXX escapes), the given
// line ending between lines and none after the closing brace.
std::string format_user_setting(const Value& setting, std::string_view eol = kUserSettingEol);

// The settings file holds four short values; a larger one is not ours.
inline constexpr std::size_t kMaxUserSettingBytes = 1024 * 1024;

// Reads and parses the file. Absent when the file does not exist; throws
// UserSettingReadError for any other failure (also a file larger than
// kMaxUserSettingBytes or nesting deeper than kMaxJsonDepth levels). Accepts
// LF and CRLF endings.
std::optional<Value> read_user_setting_file(const std::filesystem::path& path);

// Parses a settings file's text; `source` names it in messages. Throws
// UserSettingReadError as read_user_setting_file does.
Value parse_user_setting(std::string_view text, std::string_view source);

// Where an unreadable settings file is kept: "<path>.bak".
std::filesystem::path user_setting_backup_path(const std::filesystem::path& path);

// Replaces the file's content with format_user_setting(setting): the text is
// written to a temporary file beside it, flushed to disk and renamed over the
// old file, so a crash or a full disk never leaves a half-written file. When
// the path is a symbolic link, the file it leads to is replaced and the link
// stays. On failure the old file stays as it was, an error line is logged and
// false is returned; nothing is thrown.
bool write_user_setting_file(const std::filesystem::path& path, const Value& setting);

// The load steps, in order: read (defaults and a save when there is no file or
// it cannot be used, with an error log in the latter case; an unusable file
// that is not empty is first copied to user_setting_backup_path, replacing an
// older copy, and the log line names the copy; when no copy can be made the
// file is left as it is, the defaults are used without a save, and the log
// line says why), then repair
// "botam_pass", "max_character_chapter", "send_to_dico_bot" and
// "discord_server_id" one after the other. Every repair calls save() once. A
// missing key is appended after the keys already present; a value of the
// wrong kind or range is replaced in its place, with an error log naming the
// key; a pass list of the wrong length is replaced in its place without a log.
// Unknown keys are kept. `setting` is the mapping that save() writes.
UserSettingValues load_and_repair_user_setting(const std::filesystem::path& path, Value& setting,
                                               const std::function<void()>& save);

// The repair steps alone, on a mapping already read (an object).
UserSettingValues repair_user_setting(Value& setting, const std::function<void()>& save);

}  // namespace serindo
