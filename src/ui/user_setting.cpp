#include "ui/user_setting.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "base/logging.h"
#include "base/utf8_path.h"
#include "platform/retry.h"
#include "shared/bounded_json.h"
#include "shared/const_key.h"

namespace serindo {
namespace {

namespace fs = std::filesystem;

Value default_botam_pass() {
  Value list = Value::array();
  for (bool pass : cDEFAULT_BOTAM_PASS) list.push_back(pass);
  return list;
}

bool is_valid_max_charac_chap(const Value& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= 7;
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    return n >= 0 && n <= 7;
  }
  return false;
}

bool is_valid_server_id(const Value& v) {
  if (v.is_number_unsigned()) return true;
  return v.is_number_integer() && v.get<std::int64_t>() >= 0;
}

bool is_valid_botam_pass_elements(const Value& list) {
  for (const auto& e : list)
    if (!e.is_boolean()) return false;
  return true;
}

// Flushes a stdio stream's data to the disk itself, so the rename that
// follows never publishes a file whose blocks are not written yet.
bool sync_to_disk(std::FILE* f) {
  if (std::fflush(f) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(f)) == 0;
#else
  return fsync(fileno(f)) == 0;
#endif
}

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// The file a write through `path` lands in: symbolic links are followed (a
// settings file that is a link to a file kept elsewhere updates that file
// and stays a link). A link that leads nowhere gives its final target, which
// the write creates.
fs::path final_target(const fs::path& path) {
  fs::path at = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(at, ec))) return at;
    const fs::path next = fs::read_symlink(at, ec);
    if (ec) return at;
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return at;  // a loop of links: the write fails on it and says so
}

// Renames `from` to `to`, replacing what `to` names. On Windows a rename
// that is refused while another program has either file open (an antivirus
// scanner looking at the file just written, a cloud sync client uploading the
// old one) is tried again for about a second; a read-only target is refused
// the same way and the same number of times, but callers check for it first.
bool replace_file(const fs::path& from, const fs::path& to, std::string& why) {
#ifdef _WIN32
  DWORD error = 0;
  int tries = 0;
  const platform::Attempt answer = platform::retry_while_busy(
      [&] {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
          return platform::Attempt::kDone;
        error = ::GetLastError();
        const bool held =
            error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
        return held ? platform::Attempt::kBusy : platform::Attempt::kFailed;
      },
      platform::RetryPolicy{}, &tries);
  if (answer == platform::Attempt::kDone) {
    if (tries > 1) LOG_DEBUG("{} replaced at try {}", utf8_string(to), tries);
    return true;
  }
  why = std::system_category().message(static_cast<int>(error)) + " (error " + std::to_string(error) + ")";
  if (answer == platform::Attempt::kBusy) why += ", still refused after " + std::to_string(tries) + " tries";
  return false;
#else
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) why = ec.message();
  return !ec;
#endif
}

// Why the file at `file` (no link) must not be replaced: read-only.
std::string read_only_refusal(const fs::path& file) {
#ifdef _WIN32
  const DWORD attributes = ::GetFileAttributesW(file.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      (attributes & FILE_ATTRIBUTE_READONLY))
    return cMSG_USER_SETTING_READ_ONLY;
#else
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  constexpr fs::perms kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  if (!ec && fs::is_regular_file(status) && (status.permissions() & kWrite) == fs::perms::none)
    return cMSG_USER_SETTING_READ_ONLY;
#endif
  return {};
}

// Writes a file so that it is either whole or unchanged: `fill` writes the
// content to a temporary file beside it, which is flushed to disk and renamed
// over the target. On failure nothing of ours is left behind and `why` says
// what failed.
template <class Fill>
bool write_file_safely(const fs::path& target, const Fill& fill, std::string& why) {
  fs::path temp = target;
  temp += ".tmp";
  bool created = false;  // only a temporary file of our own is removed again
  auto fail = [&](const std::string& text) {
    std::error_code ignored;
    if (created) fs::remove(temp, ignored);
    why = text;
    return false;
  };
  std::FILE* f = std::fopen(temp.string().c_str(), "wb");
  if (!f) return fail(errno_text(errno));
  created = true;
  errno = 0;
  const bool written = fill(f) && sync_to_disk(f);
  const int write_err = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) return fail(errno_text(written ? errno : write_err));
  std::string rename_why;
  if (!replace_file(temp, target, rename_why)) return fail(rename_why);
  return true;
}

enum class Kept { renamed, nothing_to_keep, failed };

// Keeps an unreadable settings file as "<name>.bak" beside it (beside the
// file a link leads to), replacing an older copy, by renaming it: instant
// whatever its size. Nothing is kept when there is nothing to lose: no
// regular file at the path (a folder stays as it is anyway) or an empty one
// (which must not replace an older copy).
Kept keep_unreadable_file(const fs::path& path, fs::path& kept, std::string& why) {
  const fs::path file = final_target(path);
  std::error_code ec;
  const auto status = fs::status(file, ec);
  if (ec || !fs::is_regular_file(status)) return Kept::nothing_to_keep;
  const auto size = fs::file_size(file, ec);
  if (!ec && size == 0) return Kept::nothing_to_keep;
  kept = user_setting_backup_path(file);
  if (replace_file(file, kept, why)) return Kept::renamed;
  why = utf8_string(kept) + ": " + why;
  return Kept::failed;
}

// One repair: the key takes `value` (in its place when it is present, after
// the other keys when it is missing), and the whole file is written.
void repair(Value& setting, const char* key, Value value, const std::function<void()>& save) {
  setting[key] = std::move(value);
  save();
}

void repair_invalid(Value& setting, const char* key, Value value, const std::function<void()>& save) {
  LOG_ERROR("{}{}", cLOG_USER_SETTING_INVALID_VALUE, key);
  repair(setting, key, std::move(value), save);
}

}  // namespace

Value default_user_setting() {
  Value setting = Value::object();
  setting[kUS_BOTAM_PASS] = default_botam_pass();
  setting[kUS_MAX_CHARAC_CHAP] = cDEFAULT_MAX_CHARAC_CHAP;
  setting[kUS_SEND_TO_WS] = true;
  setting[kUS_DISCORD_SERVER_ID] = std::uint64_t{0};
  return setting;
}

std::string format_user_setting(const Value& setting, std::string_view eol) {
  // dump() writes LF between lines and escapes every line break inside a
  // text, so each LF in its output is a line end of the format.
  const std::string text = setting.dump(4, ' ', true, Value::error_handler_t::replace);
  if (eol == "\n") return text;
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n')
      out.append(eol);
    else
      out.push_back(c);
  }
  return out;
}

std::optional<Value> read_user_setting_file(const fs::path& path) {
  std::error_code ec;
  if (fs::status(path, ec).type() == fs::file_type::not_found) return std::nullopt;
  const std::string source = path.string();
  std::string text;
  try {
    text = read_bounded_file(path, kMaxUserSettingBytes, source);
  } catch (const JsonReadError& e) {
    throw UserSettingReadError(e.what());
  }
  return parse_user_setting(text, source);
}

Value parse_user_setting(std::string_view text, std::string_view source) {
  Value parsed;
  try {
    parsed = parse_bounded_json<Value>(text, source);
  } catch (const JsonReadError& e) {
    throw UserSettingReadError(e.what());
  }
  if (!parsed.is_object())
    throw UserSettingReadError(std::string(source) + ": top level is " + parsed.type_name() + ", not an object");
  return parsed;
}

fs::path user_setting_backup_path(const fs::path& path) {
  fs::path backup = path;
  backup += ".bak";
  return backup;
}

std::string user_setting_write_refusal(const fs::path& path) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(path, ec)) && fs::status(path, ec).type() == fs::file_type::not_found)
    return cMSG_USER_SETTING_DANGLING_LINK;
  return read_only_refusal(final_target(path));
}

bool write_user_setting_file(const fs::path& path, const Value& setting, std::string* why_out) {
  const fs::path target = final_target(path);
  std::string why = read_only_refusal(target);
  if (why.empty()) {
    const std::string text = format_user_setting(setting);
    if (write_file_safely(
            target, [&](std::FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); }, why))
      return true;
  }
  LOG_ERROR("{}{}: {}", cLOG_USER_SETTING_WRITE_FAILED, path.string(), why);
  if (why_out) *why_out = why;
  return false;
}

UserSettingValues load_and_repair_user_setting(const fs::path& path, Value& setting, const std::function<void()>& save,
                                               UserSettingLoadReport* report) {
  UserSettingLoadReport local;
  UserSettingLoadReport& found = report ? *report : local;
  found = {};
  // A file that must not be written is never replaced, not even by the
  // defaults: the settings then live in memory only, and nothing is saved.
  found.not_writable = user_setting_write_refusal(path);
  const auto save_if_writable = [&] {
    if (found.not_writable.empty()) save();
  };
  // Read; no file gives the defaults silently, an unusable one with a log.
  try {
    auto read = read_user_setting_file(path);
    if (read) {
      setting = std::move(*read);
    } else {
      setting = default_user_setting();
      save_if_writable();
    }
  } catch (const std::exception& e) {
    // The unreadable file may hold the user's choices (a server ID typed
    // once, a chapter choice): it is kept under another name before the
    // defaults replace it, and when it cannot be kept it is not replaced.
    setting = default_user_setting();
    found.reset = true;
    fs::path kept;
    std::string why;
    switch (found.not_writable.empty() ? keep_unreadable_file(path, kept, why) : Kept::failed) {
      case Kept::renamed:
        found.kept_as = kept;
        save_if_writable();
        LOG_ERROR("{}{}{}{}", cLOG_USER_SETTING_READ_FAILED, e.what(), cLOG_USER_SETTING_KEPT_AS,
                  utf8_string(kept.filename()));
        break;
      case Kept::nothing_to_keep:
        save_if_writable();
        LOG_ERROR("{}{}", cLOG_USER_SETTING_READ_FAILED, e.what());
        break;
      case Kept::failed:
        if (found.not_writable.empty()) found.not_writable = cMSG_USER_SETTING_NOT_KEPT + why;
        LOG_ERROR("{}{}{}{}", cLOG_USER_SETTING_READ_FAILED, e.what(), cLOG_USER_SETTING_NOT_KEPT,
                  why.empty() ? found.not_writable : why);
        break;
    }
  }

  return repair_user_setting(setting, save_if_writable);
}

UserSettingValues UserSettingPersistence::load(Value& setting) {
  UserSettingLoadReport report;
  const UserSettingValues values = load_and_repair_user_setting(
      m_path, setting, [&] { save(setting); }, &report);
  std::error_code ec;
  const std::string shown = utf8_string(fs::absolute(m_path, ec));
  std::string notice;
  if (report.reset) {
    notice = cMSG_USER_SETTING_RESET + shown + "\n" +
             (report.kept_as.empty() ? std::string(cMSG_USER_SETTING_NOTHING_KEPT)
                                     : cMSG_USER_SETTING_KEPT_AS + utf8_string(fs::absolute(report.kept_as, ec)));
  }
  if (!report.not_writable.empty()) {
    m_not_writable = report.not_writable;
    if (!m_told_not_saved) {
      m_told_not_saved = true;
      if (!m_notice.empty()) m_notice += "\n\n";
      m_notice += cMSG_USER_SETTING_NOT_SAVED + shown + "\n" + report.not_writable + "\n" + cMSG_USER_SETTING_IN_MEMORY;
    }
  }
  if (!notice.empty()) m_notice = m_notice.empty() ? notice : notice + "\n\n" + m_notice;
  return values;
}

bool UserSettingPersistence::save(const Value& setting) {
  if (!m_not_writable.empty()) return false;
  std::string why;
  if (write_user_setting_file(m_path, setting, &why)) return true;
  if (!m_told_not_saved) {
    m_told_not_saved = true;
    std::error_code ec;
    if (!m_notice.empty()) m_notice += "\n\n";
    m_notice += cMSG_USER_SETTING_NOT_SAVED + utf8_string(fs::absolute(m_path, ec)) + "\n" + why + "\n" +
                cMSG_USER_SETTING_IN_MEMORY;
  }
  return false;
}

std::string UserSettingPersistence::take_notice() { return std::exchange(m_notice, {}); }

UserSettingValues repair_user_setting(Value& setting, const std::function<void()>& save) {
  UserSettingValues values;

  // The pass list: nine booleans.
  {
    auto it = setting.find(kUS_BOTAM_PASS);
    if (it == setting.end())
      repair(setting, kUS_BOTAM_PASS, default_botam_pass(), save);
    else if (!it->is_array())
      repair_invalid(setting, kUS_BOTAM_PASS, default_botam_pass(), save);
    else if (it->size() != static_cast<std::size_t>(cCHAP_COUNT))
      repair(setting, kUS_BOTAM_PASS, default_botam_pass(), save);
    else if (!is_valid_botam_pass_elements(*it))
      repair_invalid(setting, kUS_BOTAM_PASS, default_botam_pass(), save);
    const Value& list = setting[kUS_BOTAM_PASS];
    for (int i = 0; i < cCHAP_COUNT; ++i) values.botam_pass[i] = list[i].get<bool>();
  }

  // The chapter choice: an index 0 to 7.
  {
    auto it = setting.find(kUS_MAX_CHARAC_CHAP);
    if (it == setting.end())
      repair(setting, kUS_MAX_CHARAC_CHAP, cDEFAULT_MAX_CHARAC_CHAP, save);
    else if (!is_valid_max_charac_chap(*it))
      repair_invalid(setting, kUS_MAX_CHARAC_CHAP, cDEFAULT_MAX_CHARAC_CHAP, save);
    values.max_charac_chap = static_cast<int>(setting[kUS_MAX_CHARAC_CHAP].get<std::int64_t>());
  }

  // The send box.
  {
    auto it = setting.find(kUS_SEND_TO_WS);
    if (it == setting.end())
      repair(setting, kUS_SEND_TO_WS, true, save);
    else if (!it->is_boolean())
      repair_invalid(setting, kUS_SEND_TO_WS, true, save);
    values.send_to_dico_bot = setting[kUS_SEND_TO_WS].get<bool>();
  }

  // The server ID: a non-negative integer, kept exact.
  {
    auto it = setting.find(kUS_DISCORD_SERVER_ID);
    if (it == setting.end())
      repair(setting, kUS_DISCORD_SERVER_ID, std::uint64_t{0}, save);
    else if (!is_valid_server_id(*it))
      repair_invalid(setting, kUS_DISCORD_SERVER_ID, std::uint64_t{0}, save);
    values.discord_server_id = setting[kUS_DISCORD_SERVER_ID].get<std::uint64_t>();
  }

  return values;
}

}  // namespace serindo
