#pragma once

// The user settings file "user_setting.json": its byte-exact format, its safe
// replacement on disk, and the load steps with their repairs. The main window
// (VeFrame) owns the settings mapping and applies the loaded values to its
// controls; everything here is free of wx so it can be tested on its own.
//
// Threads: the GUI thread only (the scan worker never touches the settings).

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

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

// Why the settings file must not be written, checked before every write: the
// file is read-only (the read-only attribute on Windows; elsewhere no write
// bit in its mode, checked on the bits themselves because root could write
// anyway). Empty when it may be written, also when there is no file yet and
// when the name is a link, which a write replaces itself.
std::string user_setting_write_refusal(const std::filesystem::path& path);

// Replaces the file's content with format_user_setting(setting): the text is
// written to a temporary file created new beside it under a random name
// (base/safe_file.h: never through a link planted there), flushed to disk
// and renamed over the old file, so a crash or a full disk never leaves a
// half-written file. A
// link at the path (a symbolic link; on Windows any reparse point) is
// replaced itself, never followed: the elevated program writes only its own
// file. A replacement refused while another program (an antivirus scanner, a
// cloud sync client) has the file open is tried again for about a second
// (Windows). A read-only file is not written (user_setting_write_refusal). On
// failure the old file stays as it was, an error line is logged and false is
// returned, with `why` (when given) receiving the reason; nothing is thrown.
bool write_user_setting_file(const std::filesystem::path& path, const Value& setting, std::string* why = nullptr);

// What loading found that the user must be told.
struct UserSettingLoadReport {
  // The file could not be used and the defaults took its place.
  bool reset = false;
  // The file could be read, but values of the wrong kind, range or length
  // in it were replaced by their defaults.
  bool values_reset = false;
  // Where its content went (for an unreadable file renamed, never copied;
  // before values were replaced, a copy); empty when there was nothing to
  // keep (an empty file, or no regular file at the path) or it was left as
  // it was.
  std::filesystem::path kept_as;
  // The file was left as it was (it must not be written, or its content
  // could not be kept): neither replaced nor kept elsewhere.
  bool left_as_is = false;
  // Non-empty when the file must not be written in this run: why (read-only,
  // or an unreadable file that could not be kept).
  // The settings then live in memory only.
  std::string not_writable;
};

// The load steps, in order: read (defaults and a save when there is no file;
// when the file cannot be used, the defaults, with an error log, after the
// unusable file has been renamed to user_setting_backup_path, replacing an
// older copy, when it is not empty; the log line names the copy; when it
// cannot be renamed, or the file must not be written at all, it is left as it
// is and report->not_writable says why), then repair "botam_pass",
// "max_character_chapter", "send_to_dico_bot" and "discord_server_id" one
// after the other. Every repair calls save() once, unless the file must not
// be written (report->not_writable), when save() is never called. A
// missing key is appended after the keys already present; a value of the
// wrong kind, range or length (a pass list of other than nine) is replaced
// in its place, with an error log naming the key; before the first such
// replacement the file as it was read is copied to user_setting_backup_path
// (the log line names the copy), and when it cannot be copied it is left as
// it is and report->not_writable says why. Unknown keys are kept. `setting`
// is the mapping that save() writes.
UserSettingValues load_and_repair_user_setting(const std::filesystem::path& path, Value& setting,
                                               const std::function<void()>& save,
                                               UserSettingLoadReport* report = nullptr);

// The settings file of one run, as the main window uses it: loads it, saves
// it unless it has been found not writable, and collects what the user is to
// be told, each thing once per run. GUI thread only.
class UserSettingPersistence {
 public:
  explicit UserSettingPersistence(std::filesystem::path path) : m_path(std::move(path)) {}
  // load_and_repair_user_setting with this object's saves.
  UserSettingValues load(Value& setting);
  // Writes the mapping unless the file is not writable in this run. The
  // first failure of the run also becomes a notice; the settings stay in
  // memory either way. False when nothing was written.
  bool save(const Value& setting);
  // The notice for the user (a warning), once: the reset (of the whole file
  // or of values in it) and where the old content was kept or that the file
  // was left as it was, and that the settings cannot be saved, with why.
  // Empty when there is nothing (more) to tell.
  std::string take_notice();

 private:
  std::filesystem::path m_path;
  std::string m_not_writable;  // why the file is left alone in this run
  bool m_told_not_saved = false;
  std::string m_notice;
};

// The repair steps alone, on a mapping already read (an object).
// keep_before_replacing (when given) is called before each value that is
// there but cannot be used is replaced; what it answers ends that value's
// log line.
UserSettingValues repair_user_setting(Value& setting, const std::function<void()>& save,
                                      const std::function<std::string()>& keep_before_replacing = {});

}  // namespace serindo
