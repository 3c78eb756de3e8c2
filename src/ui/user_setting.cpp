#include "ui/user_setting.h"

#include <system_error>

#include "base/logging.h"
#include "base/safe_file.h"
#include "base/utf8_path.h"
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

// Why the file at `file` (no link) must not be replaced: read-only.
std::string read_only_refusal(const fs::path& file) {
  return is_read_only_file(file) ? std::string(cMSG_USER_SETTING_READ_ONLY) : std::string();
}

enum class Kept { renamed, nothing_to_keep, failed };

// Keeps an unreadable settings file as "<name>.bak" beside it, replacing an
// older copy, by renaming it: instant whatever its size. A link at the name
// is renamed itself, so it and whatever it leads to stay as they were.
// Nothing is kept when there is nothing to lose: no regular file at the path
// (a folder stays as it is anyway) or an empty one (which must not replace an
// older copy).
Kept keep_unreadable_file(const fs::path& path, fs::path& kept, std::string& why) {
  std::error_code ec;
  if (!is_link(path)) {
    const auto status = fs::status(path, ec);
    if (ec || !fs::is_regular_file(status)) return Kept::nothing_to_keep;
    const auto size = fs::file_size(path, ec);
    if (!ec && size == 0) return Kept::nothing_to_keep;
  }
  kept = user_setting_backup_path(path);
  if (replace_file(path, kept, why)) return Kept::renamed;
  why = utf8_string(kept) + ": " + why;
  return Kept::failed;
}

// One repair: the key takes `value` (in its place when it is present, after
// the other keys when it is missing), and the whole file is written.
void repair(Value& setting, const char* key, Value value, const std::function<void()>& save) {
  setting[key] = std::move(value);
  save();
}

// A value that is there but cannot be used: replaced in its place, after
// `keep` has had the chance to keep the file as it was; its answer ends the
// log line.
void repair_invalid(Value& setting, const char* key, Value value, const std::function<void()>& save,
                    const std::function<std::string()>& keep) {
  const std::string kept = keep ? keep() : std::string();
  LOG_ERROR("{}{}{}", cLOG_USER_SETTING_INVALID_VALUE, key, kept);
  repair(setting, key, std::move(value), save);
}

// The settings file's text and what it parses to; absent when there is no
// file. Throws UserSettingReadError as read_user_setting_file does.
std::optional<std::pair<std::string, Value>> read_user_setting_text(const fs::path& path) {
  const std::string source = utf8_string(path);
  // The program runs elevated in a folder others may write to: a link
  // planted at the settings' name could lead it to read, move or replace a
  // file that is not its own.
  if (is_link(path)) throw UserSettingReadError(source + ": a link, not followed");
  std::error_code ec;
  if (fs::status(path, ec).type() == fs::file_type::not_found) return std::nullopt;
  std::string text;
  try {
    text = read_bounded_file(path, kMaxUserSettingBytes, source);
  } catch (const JsonReadError& e) {
    throw UserSettingReadError(e.what());
  }
  Value parsed = parse_user_setting(text, source);
  return std::make_pair(std::move(text), std::move(parsed));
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
  auto read = read_user_setting_text(path);
  if (!read) return std::nullopt;
  return std::move(read->second);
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
  // A link is no read-only file of ours: it is replaced itself.
  return is_link(path) ? std::string() : read_only_refusal(path);
}

bool write_user_setting_file(const fs::path& path, const Value& setting, std::string* why_out) {
  std::string why = user_setting_write_refusal(path);
  if (why.empty()) {
    if (write_file_replacing(path, format_user_setting(setting), why)) return true;
  }
  LOG_ERROR("{}{}: {}", cLOG_USER_SETTING_WRITE_FAILED, utf8_string(path), why);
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
  std::optional<std::string> original;  // the file's text as it was read
  try {
    auto read = read_user_setting_text(path);
    if (read) {
      original = std::move(read->first);
      setting = std::move(read->second);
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
        found.left_as_is = true;
        if (found.not_writable.empty()) found.not_writable = cMSG_USER_SETTING_NOT_KEPT + why;
        LOG_ERROR("{}{}{}{}", cLOG_USER_SETTING_READ_FAILED, e.what(), cLOG_USER_SETTING_NOT_KEPT,
                  why.empty() ? found.not_writable : why);
        break;
    }
  }

  // A value replaced in its place may be one the user typed once (a server
  // ID): before the first one, the file is copied as it was to
  // "<name>.bak" beside it, and when it cannot be copied it is not replaced.
  bool asked_to_keep = false;
  const auto keep_before_replacing = [&]() -> std::string {
    if (std::exchange(asked_to_keep, true) || !original) return {};
    found.values_reset = true;
    if (!found.not_writable.empty()) {
      found.left_as_is = true;
      return {};
    }
    const fs::path backup = user_setting_backup_path(path);
    std::string why;
    if (write_file_replacing(backup, *original, why)) {
      found.kept_as = backup;
      return cLOG_USER_SETTING_VALUE_KEPT_AS + utf8_string(backup.filename());
    }
    why = utf8_string(backup) + ": " + why;
    found.left_as_is = true;
    found.not_writable = cMSG_USER_SETTING_VALUES_NOT_KEPT + why;
    return cLOG_USER_SETTING_VALUE_NOT_KEPT + why;
  };
  return repair_user_setting(setting, save_if_writable, keep_before_replacing);
}

UserSettingValues UserSettingPersistence::load(Value& setting) {
  UserSettingLoadReport report;
  const UserSettingValues values = load_and_repair_user_setting(
      m_path, setting, [&] { save(setting); }, &report);
  std::error_code ec;
  const std::string shown = utf8_string(fs::absolute(m_path, ec));
  std::string notice;
  if (report.reset || report.values_reset) {
    std::string what_became;
    if (!report.kept_as.empty())
      what_became = cMSG_USER_SETTING_KEPT_AS + utf8_string(fs::absolute(report.kept_as, ec));
    else if (report.left_as_is)
      what_became = cMSG_USER_SETTING_LEFT_AS_IS;
    else
      what_became = cMSG_USER_SETTING_NOTHING_KEPT;
    notice = (report.reset ? cMSG_USER_SETTING_RESET : cMSG_USER_SETTING_VALUES_RESET) + shown + "\n" + what_became;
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

UserSettingValues repair_user_setting(Value& setting, const std::function<void()>& save,
                                      const std::function<std::string()>& keep_before_replacing) {
  const auto& keep = keep_before_replacing;
  UserSettingValues values;

  // The pass list: nine booleans.
  {
    auto it = setting.find(kUS_BOTAM_PASS);
    if (it == setting.end())
      repair(setting, kUS_BOTAM_PASS, default_botam_pass(), save);
    else if (!it->is_array())
      repair_invalid(setting, kUS_BOTAM_PASS, default_botam_pass(), save, keep);
    else if (it->size() != static_cast<std::size_t>(cCHAP_COUNT))
      repair_invalid(setting, kUS_BOTAM_PASS, default_botam_pass(), save, keep);
    else if (!is_valid_botam_pass_elements(*it))
      repair_invalid(setting, kUS_BOTAM_PASS, default_botam_pass(), save, keep);
    const Value& list = setting[kUS_BOTAM_PASS];
    for (int i = 0; i < cCHAP_COUNT; ++i) values.botam_pass[i] = list[i].get<bool>();
  }

  // The chapter choice: an index 0 to 7.
  {
    auto it = setting.find(kUS_MAX_CHARAC_CHAP);
    if (it == setting.end())
      repair(setting, kUS_MAX_CHARAC_CHAP, cDEFAULT_MAX_CHARAC_CHAP, save);
    else if (!is_valid_max_charac_chap(*it))
      repair_invalid(setting, kUS_MAX_CHARAC_CHAP, cDEFAULT_MAX_CHARAC_CHAP, save, keep);
    values.max_charac_chap = static_cast<int>(setting[kUS_MAX_CHARAC_CHAP].get<std::int64_t>());
  }

  // The send box.
  {
    auto it = setting.find(kUS_SEND_TO_WS);
    if (it == setting.end())
      repair(setting, kUS_SEND_TO_WS, true, save);
    else if (!it->is_boolean())
      repair_invalid(setting, kUS_SEND_TO_WS, true, save, keep);
    values.send_to_dico_bot = setting[kUS_SEND_TO_WS].get<bool>();
  }

  // The server ID: a non-negative integer, kept exact.
  {
    auto it = setting.find(kUS_DISCORD_SERVER_ID);
    if (it == setting.end())
      repair(setting, kUS_DISCORD_SERVER_ID, std::uint64_t{0}, save);
    else if (!is_valid_server_id(*it))
      repair_invalid(setting, kUS_DISCORD_SERVER_ID, std::uint64_t{0}, save, keep);
    values.discord_server_id = setting[kUS_DISCORD_SERVER_ID].get<std::uint64_t>();
  }

  return values;
}

}  // namespace serindo
