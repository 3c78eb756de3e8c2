// libFuzzer target for the settings file: any bytes are either refused with
// UserSettingReadError or read and repaired; what the program then writes is
// ASCII, reads back as the same mapping and needs no further repair.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/logging.h"
#include "ui/user_setting.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The repairs log a line each; millions of them only slow the search.
  serindo::root_logger().set_level(spdlog::level::off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace serindo;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Value setting;
  try {
    setting = parse_user_setting(text, "fuzz");
  } catch (const UserSettingReadError&) {
    return 0;
  }
  const UserSettingValues values = repair_user_setting(setting, [] {});
  if (values.max_charac_chap < 0 || values.max_charac_chap > 7) std::abort();

  const std::string file = format_user_setting(setting);
  for (unsigned char c : file)
    if (c >= 0x80) std::abort();
  Value again = parse_user_setting(file, "written");  // a throw here is a finding
  if (again != setting) std::abort();
  int repairs = 0;
  const UserSettingValues reread = repair_user_setting(again, [&repairs] { ++repairs; });
  if (repairs != 0 || reread.botam_pass != values.botam_pass || reread.discord_server_id != values.discord_server_id)
    std::abort();
  return 0;
}
