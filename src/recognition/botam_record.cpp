#include "recognition/botam_record.h"

#include <stdexcept>

#include "shared/const_key.h"

namespace serindo {
namespace {

Value make_record(const std::string& from, const std::string& to, const std::optional<std::string>& error_margin,
                  const std::string& boss_name, const Value& chap_no, const Value& chap_name, const Value& chap_alias) {
  Value r = Value::object();
  r[kFM_DATETIME] = from;
  r[kFM_DATETIME_TO] = to;
  r[kERROR_MARGIN] = error_margin ? Value(*error_margin) : Value(nullptr);
  r[kBOSS_NAME] = boss_name;
  r[kCHAP_NO] = chap_no;
  r[kCHAP_NAME] = chap_name;
  r[kCHAP_ALIAS] = chap_alias;
  return r;
}

}  // namespace

Value make_counting_down_botam(const BotamDatetimeRange& window, const std::optional<std::string>& error_margin,
                               const std::string& boss_name, const Value& chap_no, const Value& chap_name,
                               const Value& chap_alias) {
  return make_record(window.from, window.to, error_margin, boss_name, chap_no, chap_name, chap_alias);
}

Value make_appearing_now_botam(LocalDateTime scan_time, const std::string& boss_name, const Value& chap_no,
                               const Value& chap_name, const Value& chap_alias, bool blessed) {
  const std::optional<std::string> now = format_botam_datetime(scan_time);
  if (!now) throw std::out_of_range("scan time outside the years 1-9999");
  Value r = make_record(*now, *now, std::string(cERROR_MARGIN_SECOND), boss_name, chap_no, chap_name, chap_alias);
  r[kBOSS_BLESSED] = blessed;
  return r;
}

std::optional<Value> make_counting_down_botam_from_text(const std::string& cleaned_text, LocalDateTime scan_time,
                                                        const std::string& boss_name, const Value& chap_no,
                                                        const Value& chap_name, const Value& chap_alias) {
  if (!is_korean_timedelta_format(cleaned_text)) return std::nullopt;
  const std::optional<KoreanTimedelta> span = get_separated_timedelta_korean3(cleaned_text);
  if (!span) return std::nullopt;
  const std::optional<BotamDatetimeRange> window = get_botam_datetime_range(scan_time, *span);
  if (!window) return std::nullopt;
  return make_counting_down_botam(*window, span->error_margin, boss_name, chap_no, chap_name, chap_alias);
}

}  // namespace serindo
