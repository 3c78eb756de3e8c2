#include "ui/user_setting.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "base/logging.h"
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
  const auto status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) return std::nullopt;
  if (ec) throw UserSettingReadError(path.string() + ": " + ec.message());
  if (fs::is_directory(status)) throw UserSettingReadError(path.string() + ": " + errno_text(EISDIR));

  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int err = errno;
    if (err == ENOENT) return std::nullopt;
    throw UserSettingReadError(path.string() + ": " + errno_text(err));
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw UserSettingReadError(path.string() + ": " + errno_text(errno));

  Value parsed;
  try {
    parsed = Value::parse(content.str());
  } catch (const Value::exception& e) {
    throw UserSettingReadError(e.what());
  }
  if (!parsed.is_object())
    throw UserSettingReadError(std::string("top level is ") + parsed.type_name() + ", not an object");
  return parsed;
}

bool write_user_setting_file(const fs::path& path, const Value& setting) {
  const std::string text = format_user_setting(setting);
  fs::path temp = path;
  temp += ".tmp";

  bool created = false;  // only a temporary file of our own is removed again
  auto fail = [&](const std::string& why) {
    std::error_code ignored;
    if (created) fs::remove(temp, ignored);
    LOG_ERROR("{}{}: {}", cLOG_USER_SETTING_WRITE_FAILED, path.string(), why);
    return false;
  };

  std::FILE* f = std::fopen(temp.string().c_str(), "wb");
  if (!f) return fail(errno_text(errno));
  created = true;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size() && sync_to_disk(f);
  const int write_err = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) return fail(errno_text(written ? errno : write_err));

  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) return fail(ec.message());
  return true;
}

UserSettingValues load_and_repair_user_setting(const fs::path& path, Value& setting,
                                               const std::function<void()>& save) {
  // Read; no file gives the defaults silently, an unusable one with a log.
  try {
    auto read = read_user_setting_file(path);
    if (read) {
      setting = std::move(*read);
    } else {
      setting = default_user_setting();
      save();
    }
  } catch (const std::exception& e) {
    setting = default_user_setting();
    save();
    LOG_ERROR("{}{}", cLOG_USER_SETTING_READ_FAILED, e.what());
  }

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
